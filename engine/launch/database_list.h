// The product databases on the server (FSeznamDBZuna): the lookups, the listing by the two
// marker tables, the service heartbeat and the default service folder.
#pragma once

#include "foundation/database_records.h"
#include "foundation/setup_state.h"

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::launch {

// The record of dxListBox's focused row; an empty record when no row has the focus.
DBZuna AktualniDB(const SetupState &state);
// Replaces the record with the same name by dbi; nothing when there is none.
void ZapisDBAkt(SetupState &state, const DBZuna &dbi);

// The default service folder of a database on this computer: the KORVEN root +
// "/ZUNASLUZBA_" + name + "/" (a backslash on Windows).
std::string defaultServiceFolder(const std::string &name);

// The service's place as the heartbeat gives it ("HOST\C:\path\ZUNASLUZBA.EXE"): the host
// before the first backslash and the folder part of the rest, up to and including the
// last '\' or '/'. Empty text: no live service.
struct ServicePlace {
    bool alive = false;
    std::string host;
    std::string folder;
};
ServicePlace servicePlace(const std::string &heartbeat);

// The statements of the listing, with the database name quoted for them.
std::string markerTableQuery(const std::string &database, const std::string &table);
std::string heartbeatQuery(const std::string &database);

// The in-house rule: this computer's address holds [NETWORK] InHouseNetwork
// (default "192.168.57") and the server name, upper-cased, is [NETWORK] InHouseServer.
bool inHouse(const Context &ctx, const std::string &localIp);

// The record of a product database as the listing makes it: the backup and service
// options from the settings (noService: the service option starts off), the service's
// place from its heartbeat on the master connection.
DBZuna databaseRecord(Context &ctx, const std::string &name, bool noService);

// Steps 5 and 6 of "Reinstalace": rebuilds FSeznamDBZuna from "exec sp_helpdb" with the
// databases that hold both marker tables, in the server's order. False when the list
// query failed (reported; the list stays empty). noService: the service option starts off.
bool listProductDatabases(Context &ctx, bool noService);

} // namespace zuna::launch
