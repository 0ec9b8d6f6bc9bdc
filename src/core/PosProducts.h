#pragma once

#include <span>
#include <string_view>

namespace tolvex {

// The POS products this tool reads, and everything the windows, connectors, queries and the
// start-up know of each. A product is changed here and nowhere else.
enum class Product { A, B, C, D, E };

enum class ConnectorKind {
    MySql,            // DataBase_ConnectMySql
    SqlServer,        // DataBase_Connect
    SqlServerOrAccess // DataBase_Connect1 or DataBase_ConnectMdb, by DB_KIND
};

struct PosProduct {
    Product product;
    char letter;           // 'A'..'E'
    int tile;              // the chooser's tile, also the PROGRAM_ID it stores
    bool openedAtStartUp;  // PROGRAM_ID == tile opens this window (tile 5 does not)
    std::string_view name; // "Varden", ...
    std::string_view uploadWindow;
    std::string_view settingsWindow;
    std::string_view settingsCaption; // D and E share one
    std::string_view iniSection;      // also the section of the database login setting
    std::string_view database;        // SQL Server or MySQL database name
    ConnectorKind connector;
    std::string_view defaultServer; // a missing or blank server means this computer
    char iconLetter;                // the window icon's initial
    std::string_view iconPicture;
    // Layout differences of the upload window.
    bool hasToDates;            // "to" date pickers and the grade row (A, D)
    bool hasWorkbookHint;       // help button and the re-save notice (C, E)
    bool hasProgressControls;   // carried (hidden unless E's workbook mode)
    bool hasHiddenHelpButton;   // B carries the help button and never shows it
    bool hasWorkbookMode;       // E's chkVer
    bool settingsBackgroundOwn; // E's settings window has its own background picture
    bool hasAfterLabels;        // "이후" beside the from-dates (B)
    // Reading the server at upload.
    std::string_view serverKey;  // B keeps its server or MDB file under DBFILEPATH
    bool missingServerIsDefault; // a server read as "0" takes defaultServer (not B)
    bool serverNamesCanBeLocal;  // "(local)" and "127.0.0.1" set DbIsLocal (not MySQL)
    // The database login's defaults; the login itself is an installation setting.
    std::string_view dbUser;
    std::string_view dbPassword;
};

// Tile 4 has no product: the chooser shows a notice instead.
inline constexpr int kNoticeTile = 4;

std::span<const PosProduct> posProducts();
const PosProduct& posProduct(Product product);
const PosProduct* posProductByTile(int tile);
const PosProduct* posProductByUploadWindow(std::string_view windowName);
const PosProduct* posProductBySettingsWindow(std::string_view windowName);
const PosProduct* posProductByIniSection(std::string_view section); // exact, upper case

} // namespace tolvex
