// The capture of a product database's indexes and constraints, each with the statement
// that creates it, into REI_CONSTRAINTS_DATA of the install database.
#pragma once

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// The capture command as stored with the program; the word "xInstal" stands for the
// install database.
const std::string &captureCommand();

// The plain indexes of user tables (no statistics, no hypothetical index, none that backs a
// constraint): "from sysindexes i inner join sysobjects o ... where ...".
std::string plainIndexSource();
// The name of key column n (1-16) of index i of table o; NULL when the index has fewer.
std::string indexKeyColumn(int n);

// Runs the capture on the data connection with a 3000-second timeout.
void Natahniconstraints(Context &ctx);

} // namespace zuna::engine
