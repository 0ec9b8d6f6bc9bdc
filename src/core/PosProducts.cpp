#include "PosProducts.h"

#include <array>

namespace tolvex {

namespace {

// clang-format off
constexpr std::array<PosProduct, 5> kProducts{{
    {Product::E, 'E', 1, true,  "Vantor",    "frmTolvex_Upload",           "frmConfig_Vantor",
     "반토르POS연동 설정",  "VANTOR",    "vantor",       ConnectorKind::SqlServer,
     "(local)",   'V', "icon_vantor",    false, true,  true,  false, true,  true,
     false, "DBSERVERIP", true,  true,  "admin", "pulan5302#"},
    {Product::A, 'A', 2, true,  "Varden",    "frmTolvex_Upload_Varden",    "frmConfig_Varden",
     "바르덴 POS연동 설정", "VARDEN",    "hmiy",         ConnectorKind::MySql,
     "localhost", 'V', "icon_varden",    true,  false, false, false, false, false,
     false, "DBSERVERIP", true,  false, "sa",    "KOLAVIRN"},
    {Product::B, 'B', 3, true,  "LumoraPos", "frmTolvex_Upload_LumoraPos", "frmConfig_LumoraPos",
     "루모라POS 연동 설정", "LUMORAPOS", "루모라포스XP", ConnectorKind::SqlServerOrAccess,
     "(local)",   'L', "icon_lumorapos", false, false, true,  true,  false, false,
     true,  "DBFILEPATH", false, true,  "admin", "pulan5302#"},
    {Product::C, 'C', 5, false, "Brenvo",    "frmTolvex_Upload_Brenvo",    "frmConfig_Brenvo",
     "브렌보 연동 설정",    "BRENVO",    "QuentaServer", ConnectorKind::SqlServer,
     "(local)",   'B', "icon_brenvo",    false, true,  true,  false, false, false,
     false, "DBSERVERIP", true,  true,  "admin", "pulan5302#"},
    {Product::D, 'D', 6, true,  "ZELT",      "frmTolvex_Upload_ZELT",      "frmConfig_ZELT",
     "반토르POS연동 설정",  "ZELT",      "ZELT",         ConnectorKind::SqlServer,
     "(local)",   'Z', "icon_zelt",      true,  false, false, false, false, false,
     false, "DBSERVERIP", true,  true,  "sa",    "mrob"},
}};
// clang-format on

} // namespace

std::span<const PosProduct> posProducts() {
    return kProducts;
}

const PosProduct& posProduct(Product product) {
    for (const PosProduct& p : kProducts)
        if (p.product == product)
            return p;
    return kProducts.front();
}

const PosProduct* posProductByTile(int tile) {
    for (const PosProduct& p : kProducts)
        if (p.tile == tile)
            return &p;
    return nullptr;
}

const PosProduct* posProductByUploadWindow(std::string_view windowName) {
    for (const PosProduct& p : kProducts)
        if (p.uploadWindow == windowName)
            return &p;
    return nullptr;
}

const PosProduct* posProductBySettingsWindow(std::string_view windowName) {
    for (const PosProduct& p : kProducts)
        if (p.settingsWindow == windowName)
            return &p;
    return nullptr;
}

const PosProduct* posProductByIniSection(std::string_view section) {
    for (const PosProduct& p : kProducts)
        if (p.iniSection == section)
            return &p;
    return nullptr;
}

} // namespace tolvex
