#include "models/main_app.hpp"

#include <QCoreApplication>

#include <set>

#include "data/capabilities.hpp"
#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "services/ar_space_service.hpp"
#include "services/virtual_display_service.hpp"

namespace nvx {

using DialogAction = UI::DialogAction;

MainApp& MainApp::instance() {
    static MainApp app;
    return app;
}

void MainApp::started() {
    if (!Capabilities::canAutoDeleteVirtualDisplays) {
        preventClose_ = true;
        emit preventCloseChanged();
    }
}

void MainApp::ended() {
    preventClose_ = false;
    emit preventCloseChanged();
}

void MainApp::destroy() {
    if (destroyWindow)
        destroyWindow();
    else
        QCoreApplication::exit(0);
}

QCoro::Task<> MainApp::endWithoutAsking() {
    if (ending_) co_return;
    ending_ = true;
    // Time for the renderer to close its files after Exit before it is ended all the same.
    constexpr std::chrono::seconds kRendererGrace(3);
    auto& registry = ServiceRegistry::instance();
    if (registry.has<ArSpaceService>())
        co_await service<ArSpaceService>().stopArSpaceThroughExit(kRendererGrace);
    if (registry.has<StorageService>()) service<StorageService>().flush();
    ending_ = false;
    destroy();
}

void MainApp::requestClose() {
    // A failure keeps the window open; it is logged and nothing is shown.
    detach(onWindowClose());
}

QCoro::Task<> MainApp::onWindowClose() {
    if (!preventClose_) co_return;
    // A second request while the first is still asking is the same request.
    if (closing_) co_return;
    closing_ = true;
    struct Asked {
        MainApp* app;
        ~Asked() { app->closing_ = false; }
    } asking{this};
    std::set<std::uint32_t> ids;
    try {
        ids = co_await service<VirtualDisplayService>().getVirtualDisplayIds();
    } catch (const std::exception& error) {
        // Not knowing the displays must not keep the user from closing the app.
        logError(error);
        destroy();
        co_return;
    }
    if (!AppRouter::instance().context()) co_return;
    if (ids.empty()) {
        destroy();
        co_return;
    }
    DialogAction yes = [this](DialogController dialog) {
        dialog.close();
        // The app ends once the removal is over. A removal that fails is logged and the app still
        // ends: the user asked to close, and a display left behind goes with the next "Remove All"
        // or the driver's own tools.
        detach([](MainApp* self) -> QCoro::Task<> {
            bool removed = false;
            try {
                removed = co_await service<VirtualDisplayService>().removeAll();
            } catch (const std::exception& error) {
                logError(error);
            }
            if (!removed) logError("Closing without removing the virtual displays: the removal failed");
            self->destroy();
        }(this));
    };
    DialogAction no = [this](DialogController dialog) {
        dialog.close();
        destroy();
    };
    auto asked = UI::instance().kDialog("Remove all virtual displays ?", "Close App ?", yes, "No", "Yes", no);
    co_await std::move(asked);
}

}  // namespace nvx
