// Tests of the keyboard's and the mouse's answers to the commands that firmware clocks in over
// the lines, of the mouse's movement packets fed through the board's mouse entries, and of the
// reset messages.
#include "devices/Ps2Rig.h"

#include <climits>

namespace {

struct TCommandCase {
    const char* name;
    std::vector<uint8_t> queuedBefore;
    uint8_t command;
    std::vector<uint8_t> read; // everything the host reads afterwards
    const char* message;
};

TEST(KeyboardCommand, AnswersAndMessages) {
    const TCommandCase cases[] = {
        {"reset", {}, 0xFF, {0xFF, 0xFA, 0xAA}, "Keyboard Command: RESET"},
        {"reset discards queued codes",
         {0x1C, 0xF0, 0x1C},
         0xFF,
         {0xFF, 0xFA, 0xAA},
         "Keyboard Command: RESET"},
        {"enable has no answer", {}, 0xF4, {}, "Keyboard Command (Unknown): F4"},
        {"set LEDs has no answer", {0x1C}, 0xED, {0x1C}, "Keyboard Command (Unknown): ED"},
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPs2Rig rig;
        rig.board->mouse->logLines = false;
        rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
        for (uint8_t value : c.queuedBefore)
            rig.board->keyboard->PutByte(value);
        rig.Send(TPs2Port::Keyboard, c.command);
        EXPECT_EQ(rig.Drain(TPs2Port::Keyboard), c.read);
        EXPECT_EQ(rig.Read(TPs2Port::Keyboard), 0x00);
        EXPECT_EQ(rig.Log(), std::vector<std::string>{c.message});
    }
}

class MouseTest : public testing::Test {
protected:
    MouseTest() {
        rig.board->mouse->logLines = false;
        rig.window.pointerX = 500;
        rig.window.pointerY = 400;
        rig.board->ColdReset();
    }
    void EnableReporting() {
        rig.Send(TPs2Port::Mouse, 0xF4);
        ASSERT_EQ(rig.Drain(TPs2Port::Mouse), Bytes({0xF4, 0xFA}));
    }
    std::vector<uint8_t> Drain() { return rig.Drain(TPs2Port::Mouse); }
    TPs2Rig rig;
};

TEST_F(MouseTest, CommandAnswersAndMessages) {
    const TCommandCase cases[] = {
        {"get device ID", {}, 0xF2, {0xF2, 0xFA, 0x00}, "Mouse Command: GET DEVICE ID"},
        {"enable reporting", {}, 0xF4, {0xF4, 0xFA}, "Mouse Command: ENABLE DATA REPORTING"},
        {"reset keeps queued bytes",
         {0x09, 0x00},
         0xFF,
         {0x09, 0x00, 0xFF, 0xFA, 0xAA, 0x00},
         "Mouse Command: RESET"},
        {"set sample rate has no answer", {}, 0xF3, {}, "Mouse Command (Unknown): F3"},
        {"disable has no answer", {0x08}, 0xF5, {0x08}, "Mouse Command (Unknown): F5"},
    };
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        rig.board->ColdReset();
        rig.ClearLog();
        for (uint8_t value : c.queuedBefore)
            rig.board->mouse->PutByte(value);
        rig.Send(TPs2Port::Mouse, c.command);
        EXPECT_EQ(Drain(), c.read);
        EXPECT_EQ(rig.Log(), std::vector<std::string>{c.message});
    }
}

TEST_F(MouseTest, ReportingStartsWithEnableAndSurvivesTheResetCommand) {
    // Before 0xF4 nothing is queued and nothing is accumulated: the first packet carries the
    // whole way from the origin taken at reset (500, 400).
    rig.board->MouseMove(510, 390, 0);
    rig.board->MouseButtonDown(0);
    rig.board->MouseButtonUp(0);
    rig.board->MouseMove(520, 380, 0);
    EXPECT_TRUE(Drain().empty());
    EnableReporting();
    rig.board->MouseMove(530, 370, 0);
    EXPECT_EQ(Drain(), Bytes({0x08, 30, 30}));

    rig.Send(TPs2Port::Mouse, 0xFF);
    EXPECT_EQ(Drain(), Bytes({0xFF, 0xFA, 0xAA, 0x00}));
    rig.board->MouseMove(531, 370, 0);
    EXPECT_EQ(Drain(), Bytes({0x08, 1, 0})) << "reporting stays on after 0xFF";

    // A board reset turns reporting off, forgets the buttons and takes a new origin.
    rig.board->MouseButtonDown(3);
    Drain();
    rig.window.pointerX = 100;
    rig.window.pointerY = 100;
    rig.board->ColdReset();
    rig.board->MouseMove(90, 90, 0);
    EXPECT_TRUE(Drain().empty());
    EnableReporting();
    rig.board->MouseMove(90, 90, 0);
    EXPECT_EQ(Drain(), Bytes({0x18, 0xF6, 0x0A}));
}

// A reset takes a new origin but keeps the position of the latest event: the first packet after
// it carries the way between the two, whatever the event that sends it.
TEST_F(MouseTest, FirstPacketAfterAResetCarriesTheWayFromTheNewOrigin) {
    struct Case {
        const char* name;
        void (*event)(TVELKBoard&);
        std::vector<uint8_t> packet;
    };
    const Case cases[] = {
        {"left button down", [](TVELKBoard& b) { b.MouseButtonDown(0); }, {0x09, 30, 30}},
        {"right button up", [](TVELKBoard& b) { b.MouseButtonUp(3); }, {0x08, 30, 30}},
        {"move to the same place", [](TVELKBoard& b) { b.MouseMove(530, 370, 0); }, {0x08, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.board->MouseMove(530, 370, 0);
        rig.board->ColdReset(); // origin (500, 400)
        EnableReporting();
        c.event(*rig.board);
        EXPECT_EQ(Drain(), c.packet);
    }
}

// Each case starts with reporting on and the pointer at the origin (500, 400); an event is a
// button down or up (index in x) or a move to (x, y, wheel).
TEST_F(MouseTest, MovementPackets) {
    struct Event {
        enum { Down, Up, Move } kind;
        int32_t x = 0, y = 0, wheel = 0;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<uint8_t> lastPacket;
    };
    const Event leftDown{Event::Down, 0}, rightDown{Event::Down, 3}, middleDown{Event::Down, 6};
    const Case cases[] = {
        {"3 right and 2 down with the left button held",
         {leftDown, {Event::Move, 503, 402}},
         {0x29, 0x03, 0xFE}},
        {"300 left in one event: low 8 bits with the full sign",
         {{Event::Move, 200, 400}},
         {0x18, 0xD4, 0x00}},
        {"300 right: no overflow bit, no clamping", {{Event::Move, 800, 400}}, {0x08, 0x2C, 0x00}},
        {"200 left: the sign of the whole difference", {{Event::Move, 300, 400}}, {0x18, 0x38, 0}},
        {"200 right", {{Event::Move, 700, 400}}, {0x08, 0xC8, 0x00}},
        {"1 up", {{Event::Move, 500, 399}}, {0x08, 0x00, 0x01}},
        {"255 down", {{Event::Move, 500, 655}}, {0x28, 0x00, 0x01}},
        {"distance since the previous packet only",
         {{Event::Move, 510, 400}, {Event::Move, 505, 410}},
         {0x38, 0xFB, 0xF6}},
        {"button without movement", {{Event::Move, 510, 410}, rightDown}, {0x0A, 0x00, 0x00}},
        {"three buttons", {leftDown, rightDown, middleDown}, {0x0F, 0x00, 0x00}},
        {"right released", {leftDown, rightDown, middleDown, {Event::Up, 3}}, {0x0D, 0x00, 0x00}},
        {"button index 8 and above change nothing",
         {{Event::Down, 8}, {Event::Down, 200}},
         {0x08, 0x00, 0x00}},
        {"only bits 0, 3 and 6 are reported", {{Event::Down, 1}, {Event::Down, 7}}, {0x08, 0, 0}},
        {"the wheel is ignored", {{Event::Move, 500, 400, 120}}, {0x08, 0x00, 0x00}},
        {"a difference beyond 32 bits wraps", {{Event::Move, INT32_MIN, 400}}, {0x08, 0x0C, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.board->MouseMove(500, 400, 0); // a reset keeps the latest event's position
        rig.board->ColdReset();
        EnableReporting();
        std::vector<uint8_t> packet;
        for (const Event& e : c.events) {
            switch (e.kind) {
            case Event::Down: rig.board->MouseButtonDown(static_cast<uint8_t>(e.x)); break;
            case Event::Up: rig.board->MouseButtonUp(static_cast<uint8_t>(e.x)); break;
            case Event::Move: rig.board->MouseMove(e.x, e.y, e.wheel); break;
            }
            packet = Drain();
            ASSERT_EQ(packet.size(), 3u) << "one packet per event";
        }
        EXPECT_EQ(packet, c.lastPacket);
    }
}

// Reset messages of both devices, in the board's reset order.
TEST(Ps2Reset, Messages) {
    TPs2Rig rig;
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    rig.board->ColdReset();
    EXPECT_EQ(rig.Log(),
              (std::vector<std::string>{"KB Reset", "PS2 Reset", "Mouse Reset", "PS2 Reset"}));
}

} // namespace
