// The menus, the chat console, F10 and the ways out of Melvorn, end to end.
#include "tests/client_e2e/Driver.h"

using namespace e2e;

TEST_F(EndToEnd, F10CapturesTheFrameShownAndExitAsksFirst) {
    Picture file = CaptureWithF10(program, 0);
    ASSERT_EQ(file.w, kWidth);
    ASSERT_EQ(file.h, kHeight);
    Picture screen = program.Grab();
    EXPECT_TRUE(MainMenuShown(file, data));
    // The menu's widgets as the X server shows them; the table turning
    // behind the menu shades them a little from frame to frame.
    for (int y : {150, 205, 305, 355, 405}) {
        double a[3], b[3];
        screen.Mean(280, y - 8, 240, 16, a);
        file.Mean(280, y - 8, 240, 16, b);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[c], b[c], 10.0) << "row " << y;
    }

    // Exit, No: the menu again; Exit, Yes: the program ends with its server.
    static Picture button = ReadPng(data + "/textures/dialog_button.png");
    program.Click(400, 405);
    ASSERT_TRUE(
        program.WaitFor([&](const Picture& p) { return ShowsPicture(p, button, 445, 325, 20, 20); }, 10));
    program.Click(475, 335);
    program.MoveAway();
    ASSERT_TRUE(program.WaitFor([&](const Picture& p) { return MainMenuShown(p, data); }, 10));
    program.Click(400, 405);
    ASSERT_TRUE(
        program.WaitFor([&](const Picture& p) { return ShowsPicture(p, button, 445, 325, 20, 20); }, 10));
    program.Click(325, 335);
    EXPECT_EQ(program.Wait(10), 0);
    auto gone = Clock::now();
    while (Since(gone) < 5 && Alive(program.serverPid))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Alive(program.serverPid));
    EXPECT_TRUE(PortRefuses());
}

TEST_F(EndToEnd, ASecondPersonChatsThroughTheConsole) {
    Launch();
    TestClient second;
    ASSERT_TRUE(JoinAsSecondPerson(second));
    ASSERT_TRUE(second.Say("bonjour"));
    ASSERT_TRUE(program.WaitFor([](const Picture& p) { return ConsolePixels(p, 540) > 20; }, 10));
    auto shown = Clock::now();
    ASSERT_TRUE(program.WaitFor([](const Picture& p) { return ConsolePixels(p, 540) == 0; }, 10));
    EXPECT_GT(Since(shown), 4.0);

    // While a dialog is shown it takes the keys. The first deal's bidding
    // may have come to this seat: its box is passed (its last button). The
    // test client at seat 2 never bids, so no other box comes to this seat.
    static Picture button = ReadPng(data + "/textures/dialog_button.png");
    for (int tries = 0; tries < 20; ++tries) {
        Picture p = program.Grab();
        if (!ServerBoxShown(p, data)) break;
        std::vector<int> rows = ButtonCentres(p, button, 305, 125, 495);
        if (!rows.empty()) {
            program.Click(400, rows.back());
            program.MoveAway();
            program.WaitFor([&](const Picture& q) { return !ServerBoxShown(q, data); }, 3, false);
        }
    }
    ASSERT_FALSE(ServerBoxShown(program.Grab(), data));
    program.Type("salut");
    // The typed line shows below the console's lines before it goes out.
    ASSERT_TRUE(program.WaitFor([](const Picture& p) { return ConsolePixels(p, 552) > 20; }, 10));
    program.Key("Return");
    WireMessage chat;
    bool got = false;
    auto start = Clock::now();
    while (!got && Since(start) < 10) {
        if (!second.Receive(chat, 1000)) continue;
        got = chat.type == 502 && chat.Int(0) == 0 && chat.Text(2) == "salut";
    }
    EXPECT_TRUE(got);
    second.Leave();
    second.Close();
}

TEST_F(EndToEnd, AServerKilledMidDealEndsTheProgramInOrder) {
    Launch();
    // The dealt table: the green felt shows where the menu was; F10 keeps
    // the frame as shown.
    auto felt = [](const Picture& p) {
        if (p.w == 0) return false;
        double m[3];
        p.Mean(180, 340, 60, 40, m);
        return m[1] > m[0] + 30 && m[1] > m[2] + 30;
    };
    ASSERT_TRUE(program.WaitFor(felt, 20));
    Picture file = CaptureWithF10(program, 0);
    ASSERT_EQ(file.w, kWidth);
    EXPECT_TRUE(felt(file));
    Picture screen = program.Grab();
    for (int y : {120, 340}) {
        double a[3], b[3];
        screen.Mean(130, y, 100, 40, a);
        file.Mean(130, y, 100, 40, b);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[c], b[c], 10.0) << "row " << y;
    }

    ASSERT_TRUE(Alive(program.serverPid));
    kill(program.serverPid, SIGKILL);
    EXPECT_EQ(program.Wait(10), 0);
    EXPECT_TRUE(PortRefuses());
}
