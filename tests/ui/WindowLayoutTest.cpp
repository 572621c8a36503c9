// Tests of the windows' layout on the offscreen platform at the default font: every status panel
// shows each of its texts whole and the lamps are framed, each window is at least its designed
// size with no control cut off by its parent, the Options tabs show their titles, the
// debugger's labels stand apart from their boxes and its breakpoint box takes any text, the main
// window opens centred, and the controls carry their names.
#include "board/Emulator.h"
#include "tests/board/FakeHost.h"
#include "ui/Formabout.h"
#include "ui/Formdebug.h"
#include "ui/Formdiag.h"
#include "ui/Formmain.h"
#include "ui/Formoptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class MainWindowLayoutTest : public ::testing::Test {
protected:
    MainWindowLayoutTest() {
        dir.Write("rom.bin", std::string(512, '\0'));
        dir.Write("config.txt", "bootrom rom.bin\n");
        form = std::make_unique<TMainForm>(dir.path, nullptr);
    }
    ~MainWindowLayoutTest() override {
        // The form is closed only when it has an emulator object; the reset then destroys it
        // before the directory member goes away, since members are destroyed in reverse order
        // anyway.
        if (form && form->EmulatorObject()) form->close();
        form.reset();
    }

    TTempDir dir;
    std::unique_ptr<TMainForm> form;
};

// ---- Status bar ------------------------------------------------------------------------------

struct TPanelCase {
    // Index passed to form->Panel; panels 5 and 6 are the lamps that the next test casts to
    // TLampPanel.
    int panel;
    int width; // of the text area, at least
    // Every text the panel may show; an empty list checks only the width and the text height.
    std::vector<const char*> texts;
};

TEST_F(MainWindowLayoutTest, EveryStatusPanelShowsEachOfItsTextsWhole) {
    // The cases with no texts (3, 5, 6, 16) still have to meet the width and the vertical check,
    // so a panel squeezed too low fails even when it shows nothing.
    const TPanelCase cases[] = {
        {0, 30, {"IDLE", "RUN"}},
        {1, 55, {"15.6 MHz", "99.9 MHz", " 0.0 MHz"}},
        {2, 50, {" 25 FPS", "100 FPS"}},
        {4, 50, {"SD/MMC"}},
        {8, 40, {"Video"}},
        {9, 50, {"N/R", "INH", "ACT"}},
        {11, 45, {"VMODE"}},
        {12,
         55,
         {"PLANAR", "CHUNKY", "EX CHNK", "LEGACY", "LEG DP", "16x16", "16x16 DP", "8x8", "8x8 DP"}},
        {14, 50, {"LINECOP"}},
        {15, 50, {"IDLE", "RUN"}},
        {3, 10, {}},
        {5, 25, {}},
        {6, 25, {}},
        {16, 50, {}},
    };
    form->show();
    for (const TPanelCase& c : cases) {
        SCOPED_TRACE(c.panel);
        QLabel* panel = form->Panel(c.panel);
        const QRect area = panel->contentsRect();
        EXPECT_GE(area.width(), c.width);
        // Where the label draws its text: inside its margin, and its indent on the aligned side.
        const int room = area.width() - 2 * panel->margin() - std::max(panel->indent(), 0);
        const QFontMetrics metrics = panel->fontMetrics();
        // One font height must fit between the top and bottom margins, or the label cuts the
        // glyphs.
        EXPECT_LE(metrics.height(), area.height() - 2 * panel->margin())
            << "the text is cut at the top or bottom";
        for (const char* text : c.texts) {
            SCOPED_TRACE(text);
            EXPECT_LE(metrics.horizontalAdvance(text), room);
        }
    }
}

// The lamps' frames stand out from the lamp both when it is dark and when it is lit.
TEST_F(MainWindowLayoutTest, LampsHaveAVisibleFrame) {
    form->show();
    // Both lamps are checked in both states, because a frame drawn in the lit colour would vanish
    // when the lamp is lit and one in the dark colour when it is dark.
    for (int index : {5, 6}) {
        for (bool lit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "panel " << index << (lit ? " lit" : " dark"));
            auto* lamp = static_cast<TLampPanel*>(form->Panel(index));
            lamp->SetLit(lit);
            const QImage picture = lamp->grab().toImage();
            const int w = picture.width();
            const int h = picture.height();
            // The centre pixel stands for the lamp's fill, and the midpoint of each of the four
            // edges must differ from it, so a frame missing on any one side fails.
            const QRgb inside = picture.pixel(w / 2, h / 2);
            const QPoint edges[] = {{0, h / 2}, {w - 1, h / 2}, {w / 2, 0}, {w / 2, h - 1}};
            for (QPoint edge : edges)
                EXPECT_NE(picture.pixel(edge), inside) << edge.x() << "," << edge.y();
        }
    }
}

// ---- Window sizes ----------------------------------------------------------------------------

// Whether the widget is an item of the layout or of one of its sublayouts.
bool InLayout(QLayout* layout, QWidget* widget) {
    // Depth-first search through nested layouts, so a widget placed by a sublayout counts as laid
    // out by its parent's layout.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) return true;
        if (item->layout() && InLayout(item->layout(), widget)) return true;
    }
    return false;
}

// Every control shown in the window lies inside its parent, and the ones that layouts place
// have at least their minimum size.
void ExpectNothingClipped(QWidget* window) {
    // findChildren is recursive, so each grandchild is checked against its own parent rather than
    // the window; hidden children and separate top-level windows such as dialogs are skipped.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || child->isWindow()) continue;
        QWidget* parent = child->parentWidget();
        SCOPED_TRACE(testing::Message() << child->metaObject()->className() << " '"
                                        << child->objectName().toStdString() << "' in "
                                        << parent->metaObject()->className());
        EXPECT_TRUE(parent->rect().contains(child->geometry()))
            << "at " << child->x() << "," << child->y() << " size " << child->width() << "x"
            << child->height() << " in " << parent->width() << "x" << parent->height();
        // Only children placed by their parent's layout must reach their minimum size; hand-placed
        // children are checked just for lying inside the parent.
        if (!parent->layout() || !InLayout(parent->layout(), child)) continue;
        const QSize least = child->minimumSizeHint();
        // An invalid hint means the child declares no minimum, so there is nothing to compare.
        if (!least.isValid()) continue;
        EXPECT_GE(child->width(), least.width()) << "narrower than its contents";
        EXPECT_GE(child->height(), least.height()) << "lower than its contents";
    }
}

struct TWindowCase {
    const char* name;
    // Width and height the window must reach at least once it is shown.
    QSize designed; // the client area the window was laid out for
};

TEST_F(MainWindowLayoutTest, WindowsAreAtLeastTheirSizeWithNoControlCutOff) {
    TFakeMainWindow host;
    TAboutForm about;
    TDebugForm debug(&host);
    TDiagForm diag;
    TOptionsForm options;
    const std::pair<TWindowCase, QWidget*> windows[] = {
        {{"about", QSize(416, 249)}, &about},
        {{"debugger", QSize(550, 464)}, &debug},
        {{"diagnostics", QSize(640, 480)}, &diag},
        {{"options", QSize(347, 323)}, &options},
    };
    // Windows are shown one at a time, and events are processed so that layouts and show events
    // have settled before the geometry is read.
    for (auto [c, window] : windows) {
        SCOPED_TRACE(c.name);
        window->show();
        QApplication::processEvents();
        EXPECT_GE(window->width(), c.designed.width());
        EXPECT_GE(window->height(), c.designed.height());
        ExpectNothingClipped(window);
        window->hide();
    }
    // Each Options page is checked on its own, because the controls of pages that are not current
    // are hidden and ExpectNothingClipped skips them.
    for (int page = 0; page < options.Pages()->count(); ++page) {
        SCOPED_TRACE(options.Pages()->tabText(page).toStdString());
        options.Pages()->setCurrentIndex(page);
        options.show();
        QApplication::processEvents();
        ExpectNothingClipped(&options);
        options.hide();
    }

    SCOPED_TRACE("main window");
    form->show();
    QApplication::processEvents();
    EXPECT_GE(form->width(), 600);
    // The menu bar's height is taken off, so 428 is the height required below the menu.
    EXPECT_GE(form->height() - form->menuBar()->height(), 428);
    ExpectNothingClipped(form.get());
    // The screen keeps its size, in the middle of the window.
    const QRect screen(form->Screen()->mapTo(form.get(), QPoint(0, 0)), form->Screen()->size());
    EXPECT_EQ(screen.size(), QSize(600, 408));
    EXPECT_LE(std::abs(screen.center().x() - form->rect().center().x()), 1);
}

TEST(OptionsLayoutTest, EveryTabShowsItsWholeTitle) {
    TOptionsForm options;
    options.show();
    QApplication::processEvents();
    QTabBar* bar = options.Pages()->tabBar();
    // The bar must be at least as wide as its size hint, so no title needs eliding; a QTabBar
    // shows its scroll arrows, which are QToolButton children, only when the tabs overflow.
    ASSERT_EQ(bar->count(), 5);
    EXPECT_GE(bar->width(), bar->sizeHint().width());
    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
        EXPECT_FALSE(arrow->isVisible()) << "scroll arrows";
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(bar->tabText(i).toStdString());
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i)));
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
    }
}

// ---- Debugger --------------------------------------------------------------------------------

TEST(DebuggerLayoutTest, LabelsStandApartFromTheirBoxes) {
    TFakeMainWindow host;
    TDebugForm form(&host);
    form.show();
    QApplication::processEvents();
    // Pairs of a label's text and the object name of the line edit that label stands beside.
    const struct {
        const char* label;
        const char* box;
    } cases[] = {{"I", "EditI"},   {"IM", "EditIM"}, {"R", "EditR"},
                 {"AF", "EditAF"}, {"PC", "EditPC"}, {"BP", "EditBP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* box = form.findChild<QLineEdit*>(c.box);
        ASSERT_NE(box, nullptr);
        QLabel* label = nullptr;
        // Labels are found by their text among the children of the box's parent; if several match,
        // the last one is used.
        for (QLabel* candidate : box->parentWidget()->findChildren<QLabel*>())
            if (candidate->text() == c.label) label = candidate;
        ASSERT_NE(label, nullptr);
        // The labels are left-aligned: their text ends at its advance from the left.
        const int textEnd = label->mapTo(&form, label->contentsRect().topLeft()).x() +
                            label->fontMetrics().horizontalAdvance(label->text());
        const int boxStart = box->mapTo(&form, QPoint(0, 0)).x();
        EXPECT_GE(boxStart - textEnd, 3);
    }
}

// Breakpoint texts as typed: what the box shows and the breakpoint that ticking the box sets.
TEST(DebuggerLayoutTest, BreakpointBoxTakesAnyText) {
    TFakeMainWindow host;
    TDebugForm form(&host);
    auto* edit = form.findChild<QLineEdit*>("EditBP");
    auto* tick = form.findChild<QCheckBox*>("ChkBP");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(tick, nullptr);
    // The shown text is uppercased and capped at four characters ("123456" becomes "1234", giving
    // 0x1234); text that is not plain hex sets address -1.
    const struct {
        const char* typed;
        const char* shown;
        int32_t address;
    } cases[] = {
        {"XYZ", "XYZ", -1},   {"12g4", "12G4", -1},     {"-1", "-1", -1},
        {"12 4", "12 4", -1}, {"beef", "BEEF", 0xBEEF}, {"123456", "1234", 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text().toStdString(), c.shown);
        // Each round starts unticked, because the second click at its end unticks the box again.
        EXPECT_FALSE(tick->isChecked());
        tick->click();
        // Ticking the box writes the breakpoint to the global BreakpointAddress.
        EXPECT_EQ(BreakpointAddress, c.address);
        tick->click();
    }
    // The global is restored so later tests see the starting breakpoint.
    BreakpointAddress = kStartBreakpoint;
}

// ---- Placement and names ---------------------------------------------------------------------

TEST_F(MainWindowLayoutTest, MainWindowOpensCentredOnItsScreen) {
    form->show();
    QApplication::processEvents();
    const QPoint centre = form->frameGeometry().center();
    // The call goes through QWidget to reach QWidget::screen(), the screen the window is on.
    QScreen* screen = static_cast<QWidget*>(form.get())->screen();
    const QPoint target = screen->availableGeometry().center();
    // The centre of the frame geometry, title bar included, may be off the centre of the available
    // area by up to two pixels on each axis.
    EXPECT_LE(std::abs(centre.x() - target.x()), 2) << centre.x() << " " << target.x();
    EXPECT_LE(std::abs(centre.y() - target.y()), 2) << centre.y() << " " << target.y();
}

TEST_F(MainWindowLayoutTest, ControlsCarryTheirNames) {
    TOptionsForm options;
    const struct {
        QWidget* window;
        const char* name;
        const char* kind;
        // Null for controls that are not check boxes; only a non-null caption triggers the
        // QCheckBox cast below.
        const char* caption; // of check boxes
    } cases[] = {
        {&options, "SpeedBar", "QSlider", nullptr},
        {&options, "ChkSpeed", "QCheckBox", "Automatically Control Emulation Speed"},
        {&options, "ChkSDWriteSupport", "QCheckBox", "Enable Write Support for SD/MMC (CAUTION!)"},
        {&options, "ChkAntiAlias", "QCheckBox", "Use anti-alias when scaling (More CPU!)"},
        {form.get(), "Screen", "QWidget", nullptr},
        {form.get(), "StatusBar", "QStatusBar", nullptr},
        {form.get(), "OpenDialog", "QFileDialog", nullptr},
        {form.get(), "MainMenu", "QMenuBar", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* found = c.window->findChild<QWidget*>(c.name);
        ASSERT_NE(found, nullptr);
        // inherits follows the meta-object chain, so a subclass of the named Qt class also passes.
        EXPECT_TRUE(found->inherits(c.kind)) << found->metaObject()->className();
        if (c.caption) {
            EXPECT_EQ(static_cast<QCheckBox*>(found)->text().toStdString(), c.caption);
        }
    }
    // The named children must be the very objects the form's accessors return, not just some
    // widgets that carry those names.
    EXPECT_EQ(form->findChild<QWidget*>("Screen"), form->Screen());
    EXPECT_EQ(form->findChild<QWidget*>("StatusBar"), form->statusBar());
    EXPECT_EQ(form->findChild<QWidget*>("MainMenu"), form->menuBar());
}

} // namespace
