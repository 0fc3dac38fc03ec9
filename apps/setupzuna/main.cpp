// setupzuna: the window program's entry.
#include "foundation/odbc_connection.h"
#include "foundation/program_arguments.h"
#include "shell/program_start.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Taken before Qt sees them: Qt removes the arguments it recognises as its own.
    std::vector<std::string> arguments = zuna::programArguments(argc, argv);
    QApplication app(argc, argv);
    zuna::OdbcConnectionFactory connections;
    return zuna::runSetupProgram(app, connections, std::move(arguments));
}
