// Indexes and constraints of the product database reconciled with the target list
// REI_CONSTRAINTS: switched off at the start of a reinstall, rebuilt at its end.
#pragma once

#include <string_view>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct SchemaEngine;

// Drops every captured object whose name, kind and statement no target has, in reverse
// creation order.
void VymazNeplatneConstraints(Context &ctx);
// Capture, drop what differs from the target, hold the index list, disable checking.
void VypniConstraints(Context &ctx, SchemaEngine &engine);
// Capture, create every target object that is missing, enable checking.
void ZapniConstraints(Context &ctx);
// Drops every constraint of the table and every foreign key that references it.
void ZrusConstraintTabulka(Context &ctx, std::string_view Tabulka);
// Disable / enable constraint checking on every user table.
void NoCheckConstrainst(Context &ctx);
void CheckConstrainst(Context &ctx);

} // namespace zuna::engine
