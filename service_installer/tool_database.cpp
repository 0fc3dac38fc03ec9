// The tool's connections through the project's connection routines (brace-quoted values,
// the driver from the settings, the login timeout of the factory, the command timeout).
#include "service_installer/tool_database.h"

#include "database/connection_routines.h"
#include "service_installer/tool_failure.h"
#include "foundation/text_util.h"

namespace zuna::installer {

// Opens two connections from one connection string and runs queries, turning failures into console
// lines, a ToolFailure or an empty result. connect() must succeed before a query or an accessor is
// used, since both connection pointers are null until then. The context, console and run are held
// by reference and must outlive the object.
ToolDatabase::ToolDatabase(Context &ctx, ConsoleUi &console, const ToolRun &run)
    : m_ctx(ctx), m_console(console), m_run(run)
{
}

void ToolDatabase::open(std::unique_ptr<DbConnection> &connection, const std::string &connectionString)
{
    connection = m_ctx.connections.create();
    if (!connection)
        throw ToolFailure("EOleException", "Nelze vytvořit připojení k databázi");
    // The string and the command timeout are set before open(), which connects with them.
    connection->setConnectionString(connectionString);
    connection->setCommandTimeout(commandTimeoutSetting(m_ctx));
    if (auto opened = connection->open(); !opened)
        throw ToolFailure("EOleException", opened.error().message());
}

void ToolDatabase::connect()
{
    m_ctx.state.FInstal_user = kSqlServerLogin;
    const std::string cs = SestavCS(m_ctx, m_run.server, m_run.user, m_run.password, m_run.database);
    open(m_data, cs);
    open(m_modules, cs);
}

std::optional<DbResultSet> ToolDatabase::_selectSqlWork(DbConnection &connection, std::string_view sql)
{
    auto result = connection.query(sql);
    if (result)
        return std::move(*result);
    const DbFailure &failure = result.error();
    const std::string text(sql);
    // The kind decides how hard the failure is: DataAccess returns nothing and lets the caller go
    // on, NoErrorObject throws after one line, and Driver leaves the switch for the detailed
    // report below, which also throws.
    switch (failure.kind) {
    case DbFailureKind::DataAccess:
        m_console.writeLine("Chyba u SQL příkazu " + text + " " + failure.message());
        return std::nullopt;
    case DbFailureKind::NoErrorObject:
        m_console.writeLine("Chyba u SQL příkazu " + text);
        throw ToolFailure("EDatabaseError", "Chyba u příkazu sql");
    case DbFailureKind::Driver:
        break;
    }
    // The provider's errors are written last to first, while the summary takes its code from the
    // first. With native codes 208 and 8180 in the list, the lines show 8180, then 208, and the
    // summary says ErrorCode 208.
    for (auto it = failure.errors.rbegin(); it != failure.errors.rend(); ++it)
        m_console.writeLine(" InfoMessage: " + it->message + "\r\n" + " Native error " + std::to_string(it->native) +
                            "\r\n" + " Number " + std::to_string(it->native) + "\r\n" + " sql state " + it->sqlState);
    // A driver failure can arrive with an empty list; the code is then 0.
    const long code = failure.errors.empty() ? 0 : failure.errors.front().native;
    const std::string summary = trim("Chyba sql příkazu: " + failure.message() + " ErrorCode " + std::to_string(code) +
                                     "\r\n\r\n\r\n\"" + text + "\r\n\" Database" + connection.databaseName());
    m_console.writeLine(summary);
    throw ToolFailure("Exception", summary);
}

std::int64_t ToolDatabase::_selectFieldInt(std::string_view sql)
{
    // Both failure forms of _selectSqlWork, the empty result and the ToolFailure, become -1, so a
    // caller cannot tell them from a stored -1. Exceptions of other types pass through.
    try {
        const auto rows = _selectSqlWork(*m_data, sql);
        if (!rows)
            return -1;
        if (rows->eof())
            return 0;
        return rows->asInt(0);
    } catch (const ToolFailure &) {
        // The lines are written; an optional read does not end the action.
        return -1;
    }
}

} // namespace zuna::installer
