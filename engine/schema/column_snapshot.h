// The column snapshot ##SloupceA of the product database (AktSloupce).
#pragma once

#include <string_view>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// The catalog query that fills ##SloupceA; the comparisons of the table synchronization
// rely on it column by column.
extern const std::string_view kSnapshotQuery;

// Refills ##SloupceA from the catalog of the product database (data connection).
void AktSloupce(Context &ctx);

} // namespace zuna::engine
