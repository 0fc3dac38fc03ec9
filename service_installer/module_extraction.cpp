// Module extraction: every module is staged (a zipped one entry by entry) before the first
// file of the service folder changes.
#include "service_installer/module_extraction.h"

#include "database/sql_quote.h"
#include "platform/zip_memory.h"
#include "foundation/text_util.h"
#include "service_installer/module_staging.h"
#include "service_installer/tool_failure.h"
#include "services/service_control.h"

namespace zuna::installer {

namespace {

// The list's spelling of a row's SOUBOR (the row may differ in case or carry blanks).
const char *listedModule(std::string_view soubor)
{
    // The row's text is trimmed and compared without case, so " ZUNASLUZBA.EXE " yields
    // "zunasluzba.exe". The result points into the constant list and needs no freeing.
    for (const char *name : kServiceModules)
        if (equalsNoCase(trimView(soubor), name))
            return name;
    return nullptr;
}

// Hands the entries of the zipped modules to the staging, counting every byte against the
// limits of the whole install.
class StagingWriter final : public ZipEntryWriter {
  public:
    StagingWriter(ModuleStaging &staging, const std::string &programFile, const ZipLimits &limits)
        : m_staging(staging), m_programFile(programFile), m_limits(limits)
    {
    }
    void open(const std::vector<std::string> &steps) override
    {
        std::vector<std::string> target = steps;
        // Only an entry at the top of the archive can be the program; a file of the same name in a
        // subfolder stays an ordinary one. The program takes the spelling of m_programFile,
        // whatever case the archive uses.
        const bool program = target.size() == 1 && equalsNoCase(target.front(), m_programFile);
        if (program)
            target.front() = m_programFile;
        m_staging.open(target, program);
    }
    void write(std::string_view block) override
    {
        // Counted before it is written, so a block over the limit never reaches the disk.
        count(block.size());
        m_staging.write(block);
    }
    void close() override { m_staging.close(); }
    void count(std::uint64_t bytes)
    {
        // m_used never exceeds totalBytes, so the subtraction cannot wrap, whereas adding a huge
        // bytes to m_used could. With a total of 100 and 90 used, 10 more bytes pass and 11 are
        // refused.
        if (bytes > m_limits.totalBytes - m_used)
            throw ToolFailure("EZipMaster", "Moduly služby přesahují povolenou velikost " +
                                                std::to_string(m_limits.totalBytes) + " B");
        m_used += bytes;
    }
    // The limits left for the next archive.
    ZipLimits remaining() const { return {m_limits.entryBytes, m_limits.totalBytes, m_used}; }

  private:
    ModuleStaging &m_staging;
    // Held by reference, like the staging: both must outlive the writer.
    const std::string &m_programFile;
    ZipLimits m_limits;
    std::uint64_t m_used = 0;
};

// Stages one row, whose ULOHA column holds either the file itself or a zip. A plain file is stored
// under name; a zip's entries bring their own paths, and name then serves only the error text.
void stageModule(ModuleStaging &staging, StagingWriter &writer, const DbResultSet &row, const std::string &name,
                 const std::string &programFile, const ZipLimits &limits)
{
    const std::string content = row.asString("ULOHA");
    if (!row.asBool("zip")) {
        // A plain module does not pass through the zip reader, so the size limit for a single file
        // is applied here.
        if (content.size() > limits.entryBytes)
            throw ToolFailure("EZipMaster", name + ": modul přesahuje povolenou velikost " +
                                                std::to_string(limits.entryBytes) + " B");
        // Plain modules draw on the same total as unpacked ones.
        writer.count(content.size());
        const bool program = equalsNoCase(name, programFile);
        staging.stage({program ? programFile : name}, content, program);
        return;
    }
    // The reader receives the bytes already used by earlier modules along with the limits, and
    // returns the entries through the writer's open, write and close.
    if (const auto read = readZipFromMemory(content, writer.remaining(), writer); !read)
        throw ToolFailure("EZipMaster", name + ": " + read.error());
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
    // The first eight characters are compared as text, which orders fixed-width year-month-day
    // dates correctly: "20170509" passes, "20170508" does not.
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
    // The user has already seen the reason in one of the messages above, hence the silent abort.
    throw abortAction();
}

void stageModules(ToolDatabase &db, ModuleStaging &staging, const std::string &programFile,
                  const ZipLimits &limits)
{
    const auto list = db._selectSqlWork(
        db.modules(), "SELECT DATUMCOMPILACE,SOUBOR,VERZE FROM Rei_aktmoduly WHERE SOUBOR in (" + moduleListLiterals() + ")");
    if (!list)
        throw ToolFailure("EDatabaseError", "Chyba u příkazu sql");
    // One writer serves the whole loop, so its byte count runs on from module to module; a new one
    // per module would restart the total.
    StagingWriter writer(staging, programFile, limits);
    for (const DbRow &listed : list->rows()) {
        // Column 1 is SOUBOR in the select above. A null becomes an empty string, which matches no
        // listed module and is skipped.
        const std::string soubor = listed.size() > 1 && listed[1] ? *listed[1] : std::string();
        const char *name = listedModule(soubor);
        if (!name)
            continue;
        // Asks with the row's own spelling rather than the list's, so that a name differing in
        // case or blanks is looked up as it is stored.
        const auto row =
            db._selectSqlWork(db.modules(), "select * from Rei_aktmoduly where SOUBOR =  " + quoteLiteral(soubor));
        if (!row)
            throw ToolFailure("EDatabaseError", "Chyba u příkazu sql");
        if (row->eof())
            continue;
        stageModule(staging, writer, *row, name, programFile, limits);
    }
    // This only notes the names; the files stay in the folder until the staging's apply.
    for (const char *old : kOldLibraries)
        staging.retire(old);
}

} // namespace zuna::installer
