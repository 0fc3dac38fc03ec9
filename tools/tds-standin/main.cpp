// tds-standin: the TDS stand-in as a program, for manual runs and the demo.
// tds-standin [--port N] [--login user:password]... [--database name]... [--rules file.json]
//             [--fixtures folder] [--transcript file] [--fault KIND:K[@C]]... [--round-trip-ms N]
// --fault answers the k-th request of the run (of connection C with @C) with a fault instead:
// KIND error (1222, severity 16), fatal (3624, severity 20, then the connection is closed) or
// timeout (no answer until the client cancels). --round-trip-ms delays every request.
// --lenient sessions,temp-tables turns off what a real server does and the program does not
// yet cope with: ALTER DATABASE ... WITH ROLLBACK IMMEDIATE ending the other sessions, and the
// 208 for a missing temporary table (for whole runs measured before those are mended).
// The transcript file has a line a connection event or request: connection, kind, login,
// application, database, text, request number over the run, injected fault (tab-separated).
#include "tools/tds-standin/fixture_bridge.h"
#include "tools/tds-standin/fixture_file.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// One entry a line; tabs, line ends and backslashes inside a field are escaped.
std::string field(const std::string &text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\t')
            escaped += "\\t";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return escaped;
}

// The password is left out: the file is for reading, and passwords stay out of files.
void writeTranscript(const zuna::standin::TdsStandin &server, const std::string &path)
{
    std::ofstream out(path);
    for (const auto &entry : server.transcript())
        out << entry.connection << '\t' << zuna::standin::kindName(entry.kind) << '\t' << field(entry.login) << '\t'
            << field(entry.app) << '\t' << field(entry.database) << '\t' << field(entry.text) << '\t'
            << entry.request << '\t' << entry.fault << '\n';
}

int usage()
{
    std::fprintf(stderr, "usage: tds-standin [--port N] [--login user:password]... [--database name]... "
                         "[--rules file.json] [--fixtures folder] [--transcript file] [--fault KIND:K[@C]]... "
                         "[--round-trip-ms N] [--lenient sessions,temp-tables]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    zuna::standin::TdsStandin server;
    int port = 1433;
    bool rulesGiven = false;
    std::string transcriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (option == "--port") {
            port = std::atoi(value.c_str());
        } else if (option == "--login" && value.find(':') != std::string::npos) {
            server.addLogin(value.substr(0, value.find(':')), value.substr(value.find(':') + 1));
        } else if (option == "--database") {
            server.addDatabase(value);
        } else if (option == "--rules") {
            if (auto loaded = zuna::standin::loadFixtureFile(server, value); !loaded) {
                std::fprintf(stderr, "tds-standin: %s\n", loaded.error().c_str());
                return 1;
            }
            rulesGiven = true;
        } else if (option == "--fixtures") {
            try {
                serveFixture(server, zuna::test::loadServerFixture(value));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "tds-standin: %s: %s\n", value.c_str(), e.what());
                return 1;
            }
            rulesGiven = true;
        } else if (option == "--fault") {
            const auto fault = zuna::standin::parseFault(value);
            if (!fault)
                return usage();
            server.addFault(*fault);
        } else if (option == "--round-trip-ms") {
            server.setRoundTrip(std::chrono::milliseconds(std::atoi(value.c_str())));
        } else if (option == "--lenient") {
            server.setAlterDatabaseEndsSessions(value.find("sessions") == std::string::npos);
            server.setTemporaryTablesChecked(value.find("temp-tables") == std::string::npos);
        } else if (option == "--transcript") {
            transcriptPath = value;
        } else {
            return usage();
        }
    }
    if (!rulesGiven)
        zuna::standin::loadDemoFixture(server);
    auto started = server.start(port);
    if (!started) {
        std::fprintf(stderr, "tds-standin: %s\n", started.error().c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("tds-standin: a TDS test server, not a database; listening on 127.0.0.1:%d\n", *started);
    std::fflush(stdout);
    while (!g_stop)
        pause();
    server.stop();
    if (!transcriptPath.empty())
        writeTranscript(server, transcriptPath);
    return 0;
}
