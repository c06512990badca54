// The data window's "print" key in the program's main window, with no default
// printer known to the system (the suite runs against a print server that
// does not exist): the user is told "print data error!", nothing is printed
// and the log is kept.
#include "app/main_form.h"
#include "datalog/key_toolbar.h"
#include "platform/printer/qt_printer.h"
#include "tests/datalog/datalog_fixture.h"
#include "tests/support/scripted_services.h"

#include <QToolButton>

#include <cstdlib>

namespace ampertrace
{
namespace
{

TEST(PrintKey, WithoutADefaultPrinterSaysPrintDataErrorAndKeepsTheLog)
{
    ASSERT_NE(std::getenv("CUPS_SERVER"), nullptr) << "the suite must run with its own CUPS_SERVER";
    ASSERT_FALSE(hasDefaultPrinter());

    testing::ScriptedServices scripted;
    testing::ScriptedPrompts &prompts = scripted.prompts;
    StartOptions start;
    start.virtualMeter = false;
    MainForm form(start, scripted.services());

    QToolButton *print = form.dataForm().toolbar().button(QStringLiteral("print"));
    ASSERT_NE(print, nullptr);
    print->click(); // an empty log: nothing at all
    EXPECT_TRUE(prompts.messages.empty());

    const MeterFrame frame = encodeFrame(testing::voltageFields(123));
    form.chain().record(decodeFrame(frame), frame);
    print->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].title, "Ampertrace");
    EXPECT_EQ(prompts.messages[0].text, "print data error!");
    EXPECT_EQ(form.state().log.recordCount(), 1);
    EXPECT_EQ(form.dataForm().recordCountText(), QStringLiteral("1"));
}

} // namespace
} // namespace ampertrace
