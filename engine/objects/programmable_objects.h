// Recording and dropping the programmable objects of the product database at the start of
// a reinstall, with the before scripts run while the record exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// The statement that creates ##OBJECT: the kinds handled and the objects left alone.
std::string_view objectListStatement();
// The statement that creates ##coment, the definitions in pieces.
std::string_view definitionPiecesStatement();

// "if Object_ID(N'[name]')> 0  drop <kind> [name]" for the kind codes P, V, TR, FN and IF
// (trimmed); nothing for any other code.
std::optional<std::string> objectDropStatement(std::string_view kind, std::string_view name);

// Records every object in ##OBJECT with its definition and drop texts, drops the objects,
// runs the before scripts and removes the record. False when the record could not be made
// whole (nothing is dropped then) or a script's connection failed: this database's
// reinstall ends (the reason has been reported).
[[nodiscard]] bool TvorbaVsechObjektu(Context &ctx);

} // namespace zuna::engine
