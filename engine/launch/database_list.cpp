// The database list of the reinstall launch.
#include "engine/launch/database_list.h"

#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/startup.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <algorithm>

namespace zuna::launch {

namespace {

constexpr const char *kHeartbeatTable = "C0ZUNALUZBA_AKTIVITA";
constexpr const char *kDefaultInHouseNetwork = "192.168.57";

#ifdef _WIN32
constexpr char kFolderSeparator = '\\';
#else
constexpr char kFolderSeparator = '/';
#endif

// "[name]..table" as a string literal, for OBJECT_ID.
std::string threePartLiteral(const std::string &database, const std::string &table)
{
    // Quoted in two layers: first the name as an identifier, then the whole as a literal. A
    // bracket or an apostrophe in a database name therefore breaks neither.
    return quoteLiteral(quoteIdentifier(database) + ".." + table);
}

// OBJECT_ID is NULL for a missing table, so only a positive number counts as found. The second
// query is sent only when the first table is there.
bool isProductDatabase(Context &ctx, const std::string &name)
{
    DbConnection &master = *ctx.state.ADC_master;
    return _SQLInt(ctx, master, markerTableQuery(name, "C0000")) > 0 &&
           _SQLInt(ctx, master, markerTableQuery(name, "T20KFH")) > 0;
}

} // namespace

DBZuna AktualniDB(const SetupState &state)
{
    const int index = state.dxListBoxItemIndex;
    // The index comes from the list box and can be -1 or lie behind the end of a list that was
    // rebuilt; both give an empty record, which callers recognise by its empty Nazev.
    if (index < 0 || index >= static_cast<int>(state.FSeznamDBZuna.size()))
        return {};
    return NajdiDB(state, state.FSeznamDBZuna[static_cast<std::size_t>(index)].Nazev);
}

void ZapisDBAkt(SetupState &state, const DBZuna &dbi)
{
    // The name is the key, so a changed Nazev would not find its old record.
    const int index = NajdiDBIndex(state, dbi.Nazev);
    if (index >= 0)
        state.FSeznamDBZuna[static_cast<std::size_t>(index)] = dbi;
}

DBZuna databaseRecord(Context &ctx, const std::string &name, bool noService)
{
    DBZuna record;
    record.Nazev = name;
    record.Archivace = ctx.state.FBackupINI;
    record.InstalSluzba = !noService;
    // One query on the master connection tells whether a service is alive and where. An empty
    // answer gives no host and the default folder; a live service keeps the folder it runs from.
    const ServicePlace place = servicePlace(_SQLString(ctx, *ctx.state.ADC_master, heartbeatQuery(name)));
    record.JeInstalSluzba = place.alive;
    record.HostnameSluzba = place.host;
    record.CestaSluzba = place.alive ? place.folder : defaultServiceFolder(name);
    record.NazevSluzby = "ZUNASluzba_" + name;
    return record;
}

std::string defaultServiceFolder(const std::string &name)
{
    std::string root = korvenRoot();
    // The separator is added only when the root does not end in one. Outside Windows the root
    // "/opt/korven" and the name "Firma" give "/opt/korven/ZUNASLUZBA_Firma/". An empty root gives
    // a relative path, not one from the root of the disk.
    if (!root.empty() && root.back() != '/' && root.back() != '\\')
        root += kFolderSeparator;
    return root + "ZUNASLUZBA_" + name + kFolderSeparator;
}

ServicePlace servicePlace(const std::string &heartbeat)
{
    const std::string text = trim(heartbeat);
    if (text.empty())
        return {};
    ServicePlace place;
    place.alive = true;
    // "PC1\C:\ZUNA\ZUNASLUZBA.EXE" gives the host "PC1" and the folder "C:\ZUNA\". Without a
    // backslash the whole text is the host and the folder stays empty, though the service still
    // counts as alive.
    const std::size_t firstBackslash = text.find('\\');
    place.host = text.substr(0, firstBackslash);
    if (firstBackslash == std::string::npos)
        return place;
    const std::string path = text.substr(firstBackslash + 1);
    const std::size_t last = path.find_last_of("\\/");
    place.folder = last == std::string::npos ? std::string() : path.substr(0, last + 1);
    return place;
}

std::string markerTableQuery(const std::string &database, const std::string &table)
{
    return "SELECT OBJECT_ID(" + threePartLiteral(database, table) + ")";
}

// Alive only when the service wrote its activity less than two minutes ago by the
// server's clock. The column is looked up first; the select is compiled only then.
std::string heartbeatQuery(const std::string &database)
{
    const std::string table = quoteIdentifier(database) + ".." + kHeartbeatTable;
    // The doubled backslash is a single one in the SQL text, the separator at which servicePlace
    // splits host and path. Activity written at 10:00:00 counts until just before 10:02:00.
    const std::string select = "SELECT HOSTNAMESLUZBA + '\\' + CESTASLUZBA FROM " + table +
                               " WHERE SPID = 0 AND DATEADD(minute, 2, AKTIVITA) > GETDATE()";
    // The select travels as a literal inside EXEC, so its own apostrophes are quoted once more. A
    // missing table or column leads to the empty text, which servicePlace reads as no live
    // service.
    return "IF OBJECT_ID(" + threePartLiteral(database, kHeartbeatTable) + ") IS NOT NULL AND EXISTS (SELECT 1 FROM " +
           quoteIdentifier(database) + ".sys.columns WHERE object_id = OBJECT_ID(" +
           threePartLiteral(database, kHeartbeatTable) + ") AND name = 'CESTASLUZBA') EXEC(" + quoteLiteral(select) +
           ") ELSE SELECT ''";
}

bool inHouse(const Context &ctx, const std::string &localIp)
{
    std::string network = readLocalSetting(ctx, "NETWORK", "InHouseNetwork");
    if (network.empty())
        network = kDefaultInHouseNetwork;
    const std::string server = readLocalSetting(ctx, "NETWORK", "InHouseServer");
    if (server.empty() || localIp.find(network) == std::string::npos)
        return false;
    return toUpper(trim(ctx.state.FServer)) == toUpper(trim(server));
}

bool listProductDatabases(Context &ctx, bool noService)
{
    SetupState &st = ctx.state;
    // The list, the selection and the focus are cleared together and before any return, so no
    // index is left pointing into the old list, even when the listing fails.
    st.FSeznamDBZuna.clear();
    st.dxListBoxSelected.clear();
    st.dxListBoxItemIndex = -1;
    if (!st.ADC_master)
        return false;
    std::optional<DbResultSet> databases = _OpenSQL(ctx, *st.ADC_master, "exec sp_helpdb");
    if (!databases)
        return false;
    for (databases->first(); !databases->eof(); databases->next()) {
        // The first column of sp_helpdb is the database name. Each product database then costs two
        // marker queries and one heartbeat query.
        const std::string name = databases->asString(0);
        if (isProductDatabase(ctx, name))
            st.FSeznamDBZuna.push_back(databaseRecord(ctx, name, noService));
    }
    return true;
}

} // namespace zuna::launch
