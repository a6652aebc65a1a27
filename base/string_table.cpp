/*
 * Keeps the user-visible texts in one ordered map from number to UTF-8 literal, which the three
 * public functions share. LoadResString turns a single entry into a QString, and LoadAgreementText
 * builds the agreement by calling it for a fixed list of numbers. ResStringIds walks the same map,
 * so it also reports entries that have no name in string_id. Nothing changes the map once it is
 * built.
 */
#include "base/string_table.h"

#include <map>

namespace {

// Entries 141 to 147 are the end-user agreement; 145 between them is the version label,
// which the agreement page shows on its own and leaves out of the agreement text.
const std::map<int, const char*>& Table() {
    // Built on the first call and kept until the process ends, so a caller in another file's
    // static initialisation also finds it filled. A number may stand here only once: a map holds
    // one entry per key, and a repeated number would still compile while one of its texts silently
    // disappeared.
    static const std::map<int, const char*> table = {
        {string_id::kSocketInitFailed, "Windows initialize communicate port fail."},
        {string_id::kAccept, "我同意"},
        {string_id::kDecline, "我不同意"},
        {string_id::kPppoeMode, "用戶名密碼方式(PPPoE)"},
        {string_id::kDhcpMode, "自動獲取IP方式(DHCP)"},
        {string_id::kStaticMode, "手動指定IP方式(靜態IP)"},
        {string_id::kOk, "確定"},
        {string_id::kChooseMode, "請選擇網絡連接方式："},
        {string_id::kPppoeUserLabel, "請輸入PPPoE 用戶名："},
        {string_id::kPppoePasswordLabel, "請輸入PPPoE 密碼："},
        {string_id::kAddressLabel, "請輸入IP地址："},
        {string_id::kMaskLabel, "請輸入子網掩碼："},
        {string_id::kGatewayLabel, "請輸入默認網關："},
        {string_id::kNoPppoeUser, "請輸入PPPoE使用者名稱"},
        {string_id::kNoPppoePassword, "請輸入PPPoE密碼"},
        {string_id::kPppoeUserTooLong, "用戶名過長，最大僅支持65位"},
        {string_id::kPppoePasswordTooLong, "密碼過長，最大僅支持31位"},
        {string_id::kBadAddress, "請輸入正確的IP地址"},
        {string_id::kBadMask, "請輸入正確的子網掩碼"},
        {string_id::kBadGateway, "請輸入正確的網關地址"},
        {string_id::kFirstFieldTo223, "請指定一個介於1到223之間的值"},
        {string_id::kHostPartZero, "  錯誤的IP與子網掩碼組合，導致IP中的主機地址段為全0   "},
        {string_id::kChannelFailed, "與寬頻電話連接器之間的連接出錯，請重試"},
        {string_id::kIadBusy, "  寬頻電話連接器正被管理中，請退出其他管理方式後重試  "},
        {string_id::kNoIad, "  未發現可用的寬頻電話連接器，請確認連接後重試  "},
        {string_id::kSettingPppoe, "開始設定PPPOE連接"},
        {string_id::kSettingDhcp, "開始設定DHCP連接"},
        {string_id::kSettingStatic, "開始設定靜態IP連接"},
        {string_id::kConfigured, "寬頻電話連接器設定完成"},
        {141,
         "                              最終使用者授權協議\n\n"
         "重要須知：使用本軟體前，請詳細閱讀本協議。按下「我同意」，即表示您已閱讀、瞭解並同意"
         "接受本協議全部條款之拘束；如您不同意，請按下「我不同意」，本軟體將隨即結束，不會對您的"
         "寬頻電話連接器作任何變更。\n\n"
         "本協議係您（個人或單一法人）與本軟體之提供者（以下簡稱「提供者」）之間，就寬頻電話連接器"
         "設定工具（以下簡稱「本軟體」）所訂立之協議。本軟體經由區域網路登入您的寬頻電話連接器之"
         "管理介面，協助您設定其WAN連接方式（PPPoE、DHCP或靜態IP）。\n\n"},
        {142,
         "1. 授權範圍：提供者授予您非專屬、不可轉讓之權利，於您所擁有或經合法授權管理之寬頻電話"
         "連接器上安裝及使用本軟體。\n\n"
         "2. 使用限制：您不得出租、出借或散布本軟體，亦不得對本軟體進行還原工程、反組譯或反編譯，"
         "但法律明文允許者不在此限。您不得以本軟體登入或變更非屬您管理之設備。\n\n"
         "3. 智慧財產權：本軟體及其一切複製物之著作權及其他智慧財產權，均屬提供者或其授權人所有；"
         "本協議並未將任何權利移轉予您。\n\n"},
        {143,
         "4. 設定變更：本軟體將依您輸入之資料變更寬頻電話連接器之網路設定。設定完成後，設備可能"
         "自行重新啟動，網路連線及電話服務將暫時中斷。請確認所輸入之帳號、密碼及位址與您的網路服務"
         "業者提供之資料相符，並於設定進行中勿關閉設備電源或拔除網路線。\n\n"
         "5. 資料保護：您輸入之PPPoE帳號、密碼及IP位址僅傳送至您的寬頻電話連接器，本軟體不會將"
         "其傳送予提供者或任何第三人，亦不會儲存於您的電腦。請妥善保管您的帳號及密碼。\n\n"},
        {144,
         "6. 不為擔保：本軟體係依「現狀」提供，提供者不擔保本軟體無錯誤或不中斷，亦不擔保其適合"
         "特定用途。因停電、網路中斷、設備故障或輸入之設定資料錯誤所致之結果，不在提供者擔保之"
         "範圍內。\n\n"},
        {string_id::kVersionLabel, "版本 1.0"},
        {146,
         "7. 責任限制：於法律許可之最大範圍內，提供者對於因使用或無法使用本軟體所生之任何間接、"
         "附帶或衍生之損害（包括營業損失、資料滅失或通訊中斷），均不負賠償責任。\n\n"
         "8. 終止：您違反本協議任一條款時，本授權即自動終止，您應立即停止使用並刪除本軟體之一切"
         "複製物。\n\n"},
        {147,
         "9. 準據法及其他：本協議之解釋及適用，以您取得本軟體所在地之法律為準據法；因本協議所生"
         "之爭議，以該地有管轄權之法院為第一審管轄法院。本協議任一條款經認定無效時，其餘條款仍"
         "繼續有效。"},
        {148, "\n"},
        {string_id::kLoopbackAddress, "127是回環地址，請指定其他值"},
        {string_id::kFirstFieldFrom1, "請指定1～223的值"},
        {string_id::kDifferentNetworks, "IP和網關地址必须在同一网段内."},
        // The PPPoE texts go into an IAD command line: no control characters, nothing
        // outside the code page.
        {string_id::kUnsafePppoeUser, "用戶名含有無效字符，請重新輸入"},
        {string_id::kUnsafePppoePassword, "密碼含有無效字符，請重新輸入"},
        // The IAD asked again after the password: its login is not the one configured.
        {string_id::kLoginRefused, "登入寬頻電話連接器失敗，請檢查登入名稱和密碼設定"},
    };
    return table;
}

}  // namespace

// An unknown number gives a null QString instead of an error, so a mistyped id shows up only as a
// missing text. The literals are decoded as UTF-8 on each call, which is why this file has to stay
// saved in that encoding.
QString LoadResString(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? QString() : QString::fromUtf8(it->second);
}

// The list is in reading order, so clause 6 at the end of 144 runs straight on to clause 7 at the
// start of 146. No separator is added: entries 141 to 146 that are joined here end in their own
// blank line, while 147 has no line end and gets one from 148. A number missing from the table
// would add nothing and leave a gap unnoticed.
QString LoadAgreementText() {
    QString text;
    for (int id : {141, 142, 143, 144, 146, 147, 148})
        text += LoadResString(id);
    return text;
}

// The map iterates by ascending key, so the result is sorted and free of duplicates without
// further work.
std::vector<int> ResStringIds() {
    std::vector<int> ids;
    ids.reserve(Table().size());
    for (const auto& [id, text] : Table())
        ids.push_back(id);
    return ids;
}
