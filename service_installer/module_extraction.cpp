// Module extraction: every module is read (and a zipped one unpacked in memory) before the
// first file of the service folder changes.
#include "service_installer/module_extraction.h"

#include "database/sql_quote.h"
#include "platform/file_ops.h"
#include "foundation/utf8_path.h"
#include "platform/zip_memory.h"
#include "foundation/text_util.h"
#include "service_installer/module_staging.h"
#include "service_installer/tool_failure.h"
#include "services/service_control.h"

namespace zuna::installer {

namespace fs = std::filesystem;

namespace {

// The list's spelling of a row's SOUBOR (the row may differ in case or carry blanks).
const char *listedModule(std::string_view soubor)
{
    for (const char *name : kServiceModules)
        if (equalsNoCase(trimView(soubor), name))
            return name;
    return nullptr;
}

void deleteOldLibraries(const fs::path &folder)
{
    for (const char *name : kOldLibraries) {
        const fs::path file = folder / utf8Path(nameInFolder(folder, name));
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(file, ec)) || isLinkOrJunction(file))
            deleteFileForced(file); // a failed delete is ignored
    }
}

void stageModule(ModuleStaging &staging, const DbResultSet &row, const std::string &name,
                 const std::string &programFile)
{
    const std::string content = row.asString("ULOHA");
    const auto isProgram = [&](const std::string &file) { return equalsNoCase(file, programFile); };
    if (!row.asBool("zip")) {
        staging.stage({isProgram(name) ? programFile : name}, content, isProgram(name));
        return;
    }
    const auto entries = readZipFromMemory(content);
    if (!entries)
        throw ToolFailure("EZipMaster", name + ": " + entries.error());
    for (const ZipMemoryEntry &entry : *entries) {
        std::vector<std::string> steps = entry.steps;
        const bool program = steps.size() == 1 && isProgram(steps.front());
        if (program)
            steps.front() = programFile;
        staging.stage(steps, entry.bytes, program);
    }
}

} // namespace

std::string moduleListLiterals()
{
    std::string list;
    for (const char *name : kServiceModules) {
        if (!list.empty())
            list += ", ";
        list += quoteLiteral(name);
    }
    return list;
}

void checkServiceBuild(Context &ctx, ToolDatabase &db, const std::string &database)
{
    const auto rows =
        db._selectSqlWork(db.modules(), "select datumcompilace from Rei_aktmoduly where SOUBOR = 'zunasluzba.exe'");
    if (!rows)
        throw ToolFailure("EDatabaseError", "Chyba u příkazu sql");
    if (!rows->eof() && rows->asString(0).substr(0, 8) > "20170508")
        return;
    if (rows->eof())
        services::DisplayMessage(ctx, "Služba není v nainstalované verzi. \r\nNainstalujte aktuální reinstalaci.",
                                 MsgDlgType::Error);
    else
        services::DisplayMessage(ctx,
                                 "Nelze spustit sluzbu, protože platná verze služby v nainstalované verzi na databázi " +
                                     database + " musí být od verze 20170509." + "\r\n" +
                                     " Nainstalujte aktuální reinstalaci.",
                                 MsgDlgType::Error);
    throw abortAction();
}

void extractModules(ToolDatabase &db, const fs::path &folder, const std::string &programFile)
{
    const auto list = db._selectSqlWork(
        db.modules(), "SELECT DATUMCOMPILACE,SOUBOR,VERZE FROM Rei_aktmoduly WHERE SOUBOR in (" + moduleListLiterals() + ")");
    if (!list)
        throw ToolFailure("EDatabaseError", "Chyba u příkazu sql");
    ModuleStaging staging(folder);
    for (const DbRow &listed : list->rows()) {
        const std::string soubor = listed.size() > 1 && listed[1] ? *listed[1] : std::string();
        const char *name = listedModule(soubor);
        if (!name)
            continue;
        const auto row =
            db._selectSqlWork(db.modules(), "select * from Rei_aktmoduly where SOUBOR =  " + quoteLiteral(soubor));
        if (!row)
            throw ToolFailure("EDatabaseError", "Chyba u příkazu sql");
        if (row->eof())
            continue;
        stageModule(staging, *row, name, programFile);
    }
    deleteOldLibraries(folder);
    staging.commit();
}

} // namespace zuna::installer
