// The tool's database access: its connection, the query routine that writes each kind of
// SQL error as console lines, and the integer read.
#pragma once

#include "foundation/context.h"
#include "service_installer/console_ui.h"
#include "service_installer/tool_arguments.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace zuna::installer {

class ToolDatabase {
  public:
    ToolDatabase(Context &ctx, ConsoleUi &console, const ToolRun &run);

    // Opens Adc_data and the module connection with the same connection string. A refused
    // connection ends the action (ToolFailure).
    void connect();

    // The query of sql on connection; nothing after a data-set error. A provider error or
    // a failure without an error object ends the action after its lines (ToolFailure).
    std::optional<DbResultSet> _selectSqlWork(DbConnection &connection, std::string_view sql);
    // First column of the first row through Adc_data; -1 when the query fails, 0 for no row.
    std::int64_t _selectFieldInt(std::string_view sql);

    DbConnection &data() { return *m_data; }
    DbConnection &modules() { return *m_modules; }

  private:
    void open(std::unique_ptr<DbConnection> &connection, const std::string &connectionString);

    Context &m_ctx;
    ConsoleUi &m_console;
    const ToolRun &m_run;
    std::unique_ptr<DbConnection> m_data;
    std::unique_ptr<DbConnection> m_modules;
};

} // namespace zuna::installer
