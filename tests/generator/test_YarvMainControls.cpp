// The names the presenters address (YarvMainControls.h) against the real window: each is there
// exactly once and is of the kind the presenters use it as. And a handler that fails in a
// control's event, such as one naming a control the window does not have, is caught: logged,
// shown, and the window goes on.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <string>

#include "tests/generator/GeneratorTestSupport.h"
#include "tests/common/LogCapture.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvWidgets.h"

using namespace gentest;

namespace {

class MainControls : public GeneratorFixture {};

// Whether the object is a control of that kind in the window.
bool OfKind(TFormYarvMain& window, QObject* object, TControlKind kind) {
    auto* widget = qobject_cast<QWidget*>(object);
    switch (kind) {
        case TControlKind::Widget: return widget != nullptr;
        case TControlKind::Text: return qobject_cast<QLineEdit*>(object) != nullptr;
        case TControlKind::Check: {
            auto* button = qobject_cast<QAbstractButton*>(object);
            return button != nullptr && button->isCheckable();
        }
        case TControlKind::Button: return qobject_cast<QAbstractButton*>(object) != nullptr;
        case TControlKind::Choice: return qobject_cast<QComboBox*>(object) != nullptr;
        case TControlKind::Number: return qobject_cast<QSpinBox*>(object) != nullptr;
        case TControlKind::List: return qobject_cast<QAbstractItemView*>(object) != nullptr;
        case TControlKind::Label:
        case TControlKind::Picture: return qobject_cast<QLabel*>(object) != nullptr;
        case TControlKind::ClickLabel: return qobject_cast<TClickableLabel*>(object) != nullptr;
        case TControlKind::MenuItem: return qobject_cast<QAction*>(object) != nullptr;
        case TControlKind::RibbonPage: return widget != nullptr && window.Ribbon->AdvToolBarPagerMain->indexOf(widget) >= 0;
        case TControlKind::Sheet: return widget != nullptr && window.AdvPageControlMain->indexOf(widget) >= 0;
    }
    return false;
}

TEST_F(MainControls, EveryNameThePresentersUseIsInTheWindowOnceAndOfItsKind) {
    auto window = MakeWindow();
    for (const TControlName& control : kMainWindowControls) {
        SCOPED_TRACE(control.Name);
        const QList<QObject*> found = window->findChildren<QObject*>(QString::fromLatin1(control.Name));
        ASSERT_EQ(found.size(), 1);
        EXPECT_TRUE(OfKind(*window, found.front(), control.Kind));
    }
}

TEST_F(MainControls, AFailingHandlerIsLoggedAndShownAndTheWindowGoesOn) {
    testsupport::TLogCapture log;
    auto window = MakeWindow();
    int runs = 0;
    window->OnClicked(YarvControl::AdvGlowButtonWeb, [&] {
        ++runs;
        window->SetControlChecked("TrCheckBoxNoSuchBox", true, false);
    });
    window->Ribbon->AdvGlowButtonWeb->click();
    window->Ribbon->AdvGlowButtonWeb->click();
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_NE(boxes.Shown[0].Text.find("TrCheckBoxNoSuchBox"), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_NE(boxes.Shown[0].Text.find("AdvGlowButtonWeb"), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_TRUE(log.Contains("TrCheckBoxNoSuchBox"));
    // The window's own command of the button ran before the failing one, both times.
    EXPECT_EQ(shell->Calls().size(), 2u);
}

// A handler given for a name the window does not have, or for a control that has no such event,
// is refused at once, when the presenters are made, not later in front of the publisher.
TEST_F(MainControls, HandlersForUnknownNamesOrWrongKindsAreRefusedWhenGiven) {
    auto window = MakeWindow();
    EXPECT_THROW(window->OnClicked("AdvGlowButtonNoSuch", [] {}), std::logic_error);
    EXPECT_THROW(window->OnToggled(YarvControl::AdvGlowButtonWeb, [](bool) {}), std::logic_error);
    EXPECT_THROW(window->OnActivated(YarvControl::EditProductname, [](int) {}), std::logic_error);
    EXPECT_THROW(window->OnTextChanged(YarvControl::ComboBoxLanguage, [](const std::string&) {}), std::logic_error);
}

}  // namespace
