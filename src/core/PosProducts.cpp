/*
 * A fixed table of the five products' start-up and database-access settings, with lookups by
 * Product, by program ID and by INI section name. Every lookup scans the same constant array.
 * posProduct falls back to the first row through productRow, while the other two lookups answer
 * nullptr when nothing matches. A row that leaves out a field gets PosProduct's default, such as
 * serverKey "DBSERVERIP".
 */
#include "core/PosProducts.h"

#include <array>

namespace tolvex {

namespace {

// The order is the table's own, with E first. Product::C's row is the only one without
// openedAtStartUp, and program IDs skip 4, the notice tile.
constexpr std::array<PosProduct, 5> kProducts{{
    {.product = Product::E,
     .programId = 1,
     .openedAtStartUp = true,
     .iniSection = "VANTOR",
     .database = "vantor",
     .connector = ConnectorKind::SqlServer,
     .defaultServer = "(local)",
     .missingServerIsDefault = true,
     .serverNamesCanBeLocal = true,
     .hasWorkbookMode = true,
     .dbUser = "admin",
     .dbPassword = "pulan5302#"},
    {.product = Product::A,
     .programId = 2,
     .openedAtStartUp = true,
     .iniSection = "VARDEN",
     .database = "hmiy",
     .connector = ConnectorKind::MySql,
     .defaultServer = "localhost",
     .missingServerIsDefault = true,
     .dbUser = "sa",
     .dbPassword = "KOLAVIRN"},
    {.product = Product::B,
     .programId = 3,
     .openedAtStartUp = true,
     .iniSection = "LUMORAPOS",
     .database = "루모라포스XP",
     .connector = ConnectorKind::SqlServerOrAccess,
     .defaultServer = "(local)",
     .serverKey = "DBFILEPATH",
     .serverNamesCanBeLocal = true,
     .dbUser = "admin",
     .dbPassword = "pulan5302#"},
    {.product = Product::C,
     .programId = 5,
     .iniSection = "BRENVO",
     .database = "QuentaServer",
     .connector = ConnectorKind::SqlServer,
     .defaultServer = "(local)",
     .missingServerIsDefault = true,
     .serverNamesCanBeLocal = true,
     .dbUser = "admin",
     .dbPassword = "pulan5302#"},
    {.product = Product::D,
     .programId = 6,
     .openedAtStartUp = true,
     .iniSection = "ZELT",
     .database = "ZELT",
     .connector = ConnectorKind::SqlServer,
     .defaultServer = "(local)",
     .missingServerIsDefault = true,
     .serverNamesCanBeLocal = true,
     .dbUser = "sa",
     .dbPassword = "mrob"},
}};

} // namespace

std::span<const PosProduct> posProducts() {
    return kProducts;
}

const PosProduct& posProduct(Product product) {
    return productRow(kProducts, product);
}

// A linear scan where the first row with the ID wins; 4 or any unlisted ID answers nullptr.
const PosProduct* posProductByProgramId(int programId) {
    for (const PosProduct& p : kProducts)
        if (p.programId == programId)
            return &p;
    return nullptr;
}

// The comparison is exact, case included, so "varden" finds no row.
const PosProduct* posProductByIniSection(std::string_view section) {
    for (const PosProduct& p : kProducts)
        if (p.iniSection == section)
            return &p;
    return nullptr;
}

} // namespace tolvex
