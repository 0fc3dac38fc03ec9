// setupzuna: the window program's entry.
#include "database/odbc/odbc_connection.h"
#include "foundation/program_arguments.h"
#include "shell/program_hooks.h"
#include "shell/program_start.h"

#include <QApplication>

#include <clocale>
#include <csignal>
#include <iostream>

int main(int argc, char *argv[])
{
#ifdef SIGXFSZ
    // A file-size limit fails the log's write (EFBIG), which the log handles; the signal
    // would end the run half-done.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Taken before Qt sees them: Qt removes the arguments it recognises as its own.
    std::vector<std::string> arguments = zuna::programArguments(argc, argv);
    // Before anything else runs: other users must not read the password of /AUTO.
    zuna::takePasswordArgument(argc, argv, arguments, std::cin);
    QApplication app(argc, argv);
#ifdef _WIN32
    // The log's memory figure uses the user's decimal separator; Qt sets the locale on Unix only.
    std::setlocale(LC_NUMERIC, "");
#endif
    zuna::OdbcConnectionFactory connections;
    return zuna::runSetupProgram(app, connections, std::move(arguments), zuna::programHooks());
}
