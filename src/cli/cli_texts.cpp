#include "cli/cli_texts.h"

#include "strings/language.h"

#include <map>

namespace kxra::cli {

namespace {

const std::map<std::string_view, std::string_view>& japanese()
{
    static const std::map<std::string_view, std::string_view> table {
        { "Password: ", "パスワード: " },
        { "New password: ", "新しいパスワード: " },
        { "Confirm the new password: ", "新しいパスワード (確認): " },
        { "Confirm the password: ", "パスワード (確認): " },
        { "Current password: ", "現在のパスワード: " },
        { "Hint: ", "ヒント: " },
        { "New hint: ", "新しいヒント: " },
        { "Pin-code: ", "Pin-code: " },
        { "Hint: %1", "ヒント: %1" },
        { "password", "パスワード" },
        { "new password", "新しいパスワード" },
        { "current password", "現在のパスワード" },
        { "confirmation", "確認のパスワード" },
        { "hint", "ヒント" },
        { "Pin-code", "Pin-code" },
        { "standard input ended before the %1 was given", "%1が入力される前に標準入力が終わりました" },
        { "the %1 is longer than %2 characters", "%1が%2文字を超えています" },
        { "the %1 holds a character that is not allowed (no control characters; a password takes printable "
          "ASCII only)",
            "%1に使えない文字があります (制御文字は使えません。パスワードに使えるのは表示可能な ASCII "
            "文字だけです)" },
        { "the %1 is not valid UTF-8 text; type it in a UTF-8 terminal",
            "%1が正しい UTF-8 のテキストではありません。UTF-8 の端末で入力してください" },
        { "no terminal to read the %1 from; use --password-stdin",
            "%1を読み取る端末がありません。--password-stdin を使ってください" },
        { "the administrator does not let the antivirus start of this drive be switched off",
            "管理者の設定により、このドライブのウイルス対策の起動は無効にできません" },
        { "no password is registered on this drive; register one with `kxra register`",
            "このドライブにはパスワードが登録されていません。`kxra register` で登録してください" },
        { "a password is already registered; use `kxra unlock` or `kxra change-password`",
            "パスワードは登録済みです。`kxra unlock` または `kxra change-password` を使ってください" },
        { "the drive is locked; `kxra pin-unlock` resets the lock with the administrator's Pin-code",
            "ドライブはロックされています。`kxra pin-unlock` で管理者の Pin-code "
            "を使ってロックを解除できます" },
        { "the state of the user unit cannot be read", "ユーザードライブの状態を読み取れません" },
        { "the user unit is already closed", "ユーザードライブはすでに閉じています" },
        { "the user unit %1 cannot be unmounted (%2); close the programs that use it and try again. The unit "
          "stays open.",
            "ユーザードライブ %1 をアンマウントできません "
            "(%2)。使用中のプログラムを閉じてからやり直してください。"
            "ドライブは開いたままです。" },
        { "the user unit %1 cannot be unmounted: the disk that holds it is full (%2). The unit stays open.",
            "ユーザードライブ %1 をアンマウントできません。保存先のディスクがいっぱいです "
            "(%2)。ドライブは開いたままです。" },
        { "the drive is not locked by wrong passwords; there is nothing to unlock",
            "ドライブはパスワードの誤りでロックされていません。解除するものはありません" },
        { "the drive is not prepared for the pin-code unlock; ask the administrator",
            "このドライブは Pin-code による解除に対応していません。管理者に問い合わせてください" },
        { "this drive does not allow saving a Password-Recovery file",
            "このドライブでは Password-Recovery ファイルを保存できません" },
        { "%1 exists. Replace it?", "%1 はすでにあります。置き換えますか?" },
        { "%1 is %2: the Password-Recovery file is written to a new name or over a regular file only",
            "%1 は %2 です。Password-Recovery ファイルは新しい名前か通常のファイルにだけ書き込みます" },
        { "the new password is in force; the user unit is not open (`kxra unlock` with the new password "
          "opens it)",
            "新しいパスワードが有効になりました。ユーザードライブは開いていません (新しいパスワードで `kxra "
            "unlock` "
            "すると開きます)" },
        { "the drive is locked and not prepared for the pin-code unlock; ask the drive's administrator to "
          "unlock it",
            "ドライブはロックされており、Pin-code "
            "による解除には対応していません。ドライブの管理者に解除を依頼してください" },
        { "Your password is expired: type the current password, then a new password and its confirmation.",
            "パスワードの有効期限が切れています。現在のパスワード、新しいパスワードとその確認を入力してくださ"
            "い。" },
        { "You need to change the password at the beginning: type the current password, then a new password "
          "and its "
          "confirmation.",
            "最初にパスワードを変更する必要があります。現在のパスワード、新しいパスワードとその確認を入力して"
            "ください。" },
        { "`kxra status` tells whether the drive is still locked once it is back",
            "ドライブが戻ったら、`kxra status` でまだロックされているかがわかります" },
        { "run `kxra user-format` again to finish the interrupted format; it asks for the initial password "
          "set by the administrator",
            "中断されたフォーマットを完了するには `kxra user-format` "
            "をもう一度実行してください。管理者が設定した初期パスワードを尋ねます" },
        { "run `kxra full-format` again to finish the interrupted format",
            "中断されたフォーマットを完了するには `kxra full-format` をもう一度実行してください" },
    };
    return table;
}

} // namespace

std::string tr(std::string_view english, std::initializer_list<std::string> args)
{
    std::string_view text = english;
    if (strings::currentLanguage() == strings::Language::Japanese) {
        const auto found = japanese().find(english);
        if (found != japanese().end())
            text = found->second;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < args.size()) {
                out += *(args.begin() + index);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = '?';
    }
    return out;
}

} // namespace kxra::cli
