#pragma once

#include <iterator>
#include <span>
#include <string_view>

namespace tolvex {

// The POS products this tool reads, and what the start-up and the data access know of each.
// What the windows know of a product (their names, icons and layouts) stands in the window
// folders, keyed by the same Product.
enum class Product { A, B, C, D, E };

enum class ConnectorKind {
    MySql,            // DataBase_ConnectMySql
    SqlServer,        // DataBase_Connect
    SqlServerOrAccess // DataBase_Connect1 or DataBase_ConnectMdb, by DB_KIND
};

struct PosProduct {
    Product product;
    int programId;                // POS/PROGRAM_ID, also the chooser's tile
    bool openedAtStartUp = false; // PROGRAM_ID == programId opens it at start-up (not C)
    std::string_view iniSection;  // also the section of the database login setting
    std::string_view database;    // SQL Server or MySQL database name
    ConnectorKind connector;
    std::string_view defaultServer; // a missing or blank server means this computer
    // Reading the server at upload.
    std::string_view serverKey = "DBSERVERIP"; // B keeps its server or MDB file under DBFILEPATH
    bool missingServerIsDefault = false;       // a server read as "0" takes defaultServer
    bool serverNamesCanBeLocal = false;        // "(local)" and "127.0.0.1" set DbIsLocal
    bool hasWorkbookMode = false; // members may come from a workbook (ENCRYPTION; E's chkVer)
    // The database login's defaults; the login itself is an installation setting.
    std::string_view dbUser;
    std::string_view dbPassword;
};

// Tile 4 has no product: the chooser shows a notice instead.
inline constexpr int kNoticeTile = 4;

std::span<const PosProduct> posProducts();
const PosProduct& posProduct(Product product);
const PosProduct* posProductByProgramId(int programId);
const PosProduct* posProductByIniSection(std::string_view section); // exact, upper case

// A product's row in a table keyed by Product, as the window folders keep them; the first row
// for a product without one.
template <typename Rows> const auto& productRow(const Rows& rows, Product product) {
    for (const auto& row : rows)
        if (row.product == product)
            return row;
    return *std::begin(rows);
}

} // namespace tolvex
