// Reading passwords and hints line by line, from standard input or from a terminal
// with the echo off, and the terminal UI's questions and message texts.

#include "cli/secret_input.h"
#include "cli/terminal_ui.h"
#include "strings/language.h"
#include "strings/message_ids.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kxra::cli {
namespace {

class FakeTerminal : public platform::Terminal {
public:
    explicit FakeTerminal(std::string typed)
        : m_typed(std::move(typed))
    {
    }
    void write(const std::string& text) override { shown += text; }
    int readChar() override
    {
        echoWhileTyping.push_back(echo);
        return m_next < m_typed.size() ? static_cast<unsigned char>(m_typed[m_next++]) : -1;
    }
    bool setEcho(bool on) override
    {
        echo = on;
        return true;
    }
    std::string shown;
    bool echo = true;
    std::vector<bool> echoWhileTyping;

private:
    std::string m_typed;
    std::size_t m_next = 0;
};

TEST(SecretReader, TerminalPasswordsAreTypedWithoutEcho)
{
    FakeTerminal terminal("Secret12\nmy hint\n");
    SecretReader reader(nullptr, &terminal);
    std::string line;
    ASSERT_EQ(reader.read("Password: ", InputKind::Password, kMaxPasswordChars, line), InputStatus::Ok);
    EXPECT_EQ(line, "Secret12");
    EXPECT_TRUE(std::none_of(
        terminal.echoWhileTyping.begin(), terminal.echoWhileTyping.end(), [](bool b) { return b; }));
    EXPECT_TRUE(terminal.echo) << "echo back on after the password";
    EXPECT_EQ(terminal.shown, "Password: \n");
    terminal.echoWhileTyping.clear();
    ASSERT_EQ(reader.read("Hint: ", InputKind::Text, kMaxHintChars, line), InputStatus::Ok);
    EXPECT_EQ(line, "my hint");
    EXPECT_TRUE(std::all_of(
        terminal.echoWhileTyping.begin(), terminal.echoWhileTyping.end(), [](bool b) { return b; }));
}

TEST(SecretReader, StandardInputLinesAreCheckedOneByOne)
{
    std::istringstream in(std::string("first\r\n") + "ABCDEFGHIJKLMNOPQ\n" + "after\n" + "tab\there\n"
        + "h\xC3\xA9llo\n" + "last-no-newline");
    SecretReader reader(&in, nullptr);
    std::string line;
    struct Expect {
        InputKind kind;
        InputStatus status;
        const char* text;
    };
    const Expect expected[] = {
        { InputKind::Password, InputStatus::Ok, "first" },
        { InputKind::Password, InputStatus::TooLong, "" },
        { InputKind::Password, InputStatus::Ok, "after" }, // the long line's rest was dropped
        { InputKind::Text, InputStatus::NotPrintable, "" },
        { InputKind::Text, InputStatus::Ok, "h\xC3\xA9llo" }, // a hint may hold other letters
        { InputKind::Password, InputStatus::Ok, "last-no-newline" },
        { InputKind::Password, InputStatus::Closed, "" },
    };
    for (const Expect& e : expected) {
        const std::size_t limit = e.kind == InputKind::Password ? kMaxPasswordChars : kMaxHintChars;
        EXPECT_EQ(reader.read("ignored", e.kind, limit, line), e.status) << e.text;
        EXPECT_EQ(line, e.text);
    }
    std::istringstream accented("p\xC3\xA9\n");
    SecretReader strict(&accented, nullptr);
    EXPECT_EQ(strict.read("", InputKind::Password, kMaxPasswordChars, line), InputStatus::NotPrintable);
}

TEST(SecretReader, WithoutTerminalOrStandardInputNothingIsRead)
{
    SecretReader reader(nullptr, nullptr);
    std::string line = "old";
    EXPECT_EQ(
        reader.read("Password: ", InputKind::Password, kMaxPasswordChars, line), InputStatus::NoTerminal);
    EXPECT_TRUE(line.empty());
    EXPECT_NE(
        inputError(InputStatus::NoTerminal, "password", 16).find("--password-stdin"), std::string::npos);
}

TEST(TerminalUi, MessagesAreTheTableTextsOnStandardError)
{
    strings::setLanguageOverride(strings::Language::English);
    std::ostringstream err;
    TerminalUi ui(err, nullptr, YesNoPolicy::Ask);
    ui.showMessage(
        app::UiMessage { strings::msg::PinWrong, {}, {}, "Unlock fail: try 2 ", app::MessageIcon::None });
    ui.showMessage(app::UiMessage { 0, {}, "SYSTEM-ERROR: SDM_LoadPage", {}, app::MessageIcon::Error });
    EXPECT_EQ(err.str(),
        "Unlock fail: try 2 : The Pin-code is wrong. Please try again.\nSYSTEM-ERROR: SDM_LoadPage\n");
    EXPECT_EQ(ui.shownIds(), (std::vector<int> { strings::msg::PinWrong, 0 }));
    ui.endProcess(-1);
    ui.endProcess(0);
    EXPECT_EQ(ui.endedWith(), -1) << "the first end counts";
    strings::setLanguageOverride(std::nullopt);
}

TEST(TerminalUi, QuestionsAreAskedOnTheTerminalAndOtherwiseAnsweredNo)
{
    std::ostringstream err;
    app::UiMessage question;
    question.text = "Replace it?";
    EXPECT_FALSE(TerminalUi(err, nullptr, YesNoPolicy::Ask).askYesNo(question));
    EXPECT_TRUE(TerminalUi(err, nullptr, YesNoPolicy::AssumeYes).askYesNo(question));
    FakeTerminal yes("y\n");
    EXPECT_TRUE(TerminalUi(err, &yes, YesNoPolicy::Ask).askYesNo(question));
    EXPECT_EQ(yes.shown, "Replace it? [y/N] ");
    FakeTerminal other("maybe\n");
    EXPECT_FALSE(TerminalUi(err, &other, YesNoPolicy::Ask).askYesNo(question));
}

} // namespace
} // namespace kxra::cli
