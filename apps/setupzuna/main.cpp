// setupzuna: the window program's entry.
#include "foundation/odbc_connection.h"
#include "shell/program_start.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zuna::OdbcConnectionFactory connections;
    return zuna::runSetupProgram(app, connections);
}
