// The bridge driven by a Qt event loop, awaited from QCoro coroutines, as the app uses it.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QTimer>

#include "../../tests/fake_control.hpp"
#include "nuvik_native/native_lib.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"

namespace {

using namespace nuvik_native;
using namespace nuvik_native::fake_support;

TEST(QtEventLoop, CallsAndStreamsCompleteOnTheQtLoopInOrder) {
    fake().reset();
    int argc = 1;
    char name[] = "qt_event_loop_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qt::QtEventLoop loop;
    NativeLib lib;

    std::vector<ClientMessage> received;
    std::optional<NativeStream<ClientMessage>> messages;  // held, as the app's service holds it
    std::vector<std::string> steps;
    fake().script("item 21 00 02000000\nitem 21 00 09000000");
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await lib.init(loop, fake_options());
            steps.push_back("init");
            auto socket = co_await SocketService::newInstance(lib.api());
            messages = socket.clientMessages();
            messages->listen([&](const ClientMessage& m) {
                received.push_back(m);
                if (received.size() == 3) app.quit();
            });
            co_await socket.startServer();
            steps.push_back("started");
            fake().script("item 21 00 0a000000");
        } catch (const std::exception& error) {
            steps.push_back(std::string("failed: ") + error.what());
            app.quit();
        }
    };
    QTimer::singleShot(0, &app, [&] { run(); });
    QTimer::singleShot(10000, &app, [&] { app.quit(); });
    app.exec();

    EXPECT_EQ(steps, (std::vector<std::string>{"init", "started"}));
    EXPECT_EQ(received,
              (std::vector<ClientMessage>{{ClientMessage::of(ClientMessage::Kind::Connected)},
                                          {ClientMessage::of(ClientMessage::Kind::CalibrationStarted)},
                                          {ClientMessage::of(ClientMessage::Kind::CalibrationComplete)}}));
}

}  // namespace
