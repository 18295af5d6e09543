#include "foundation/ui.hpp"

#include <stdexcept>

#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"

namespace nvx {

void DialogController::close() {
    if (isClosed() || !AppRouter::instance().context()) return;
    ui_->closeDialog(id_);
}

bool DialogController::isClosed() const {
    return !ui_->isDialogOpen(id_);
}

UI& UI::instance() {
    static UI ui;
    return ui;
}

QCoro::Task<> UI::presentError(QString text) {
    return present("error", std::move(text));
}
QCoro::Task<> UI::presentSuccess(QString text) {
    return present("success", std::move(text));
}
QCoro::Task<> UI::presentWarning(QString text) {
    return present("warning", std::move(text));
}

QCoro::Task<> UI::present(QString kind, QString text) {
    const QString channel = kind == "success" ? QStringLiteral("success") : QStringLiteral("error");
    if (!AppRouter::instance().context()) {
        logError(kind == "success" ? "UI.successSnackBar: context is null"
                                   : "UI.errorSnackbar: context is null");
        co_return;
    }
    auto shown = currentlyDisplayedMessages_.constFind(channel);
    if (shown != currentlyDisplayedMessages_.constEnd() && *shown == text) {
        logInfo(("Already displaying (" + channel + "): " + text).toStdString());
        co_return;
    }
    currentlyDisplayedMessages_.insert(channel, text);
    QString visible = text;
    if (kind == "error" && visible.size() > kMaxErrorLength) visible = visible.left(kMaxErrorLength) + "...";
    const int id = ++nextId_;
    nuvik_native::Async<void> closed;
    notices_.emplace(id, closed);
    emit noticeShown(id, kind, visible);
    co_await closed;
    auto now = currentlyDisplayedMessages_.constFind(channel);
    if (now != currentlyDisplayedMessages_.constEnd() && *now == text)
        currentlyDisplayedMessages_.remove(channel);
}

void UI::noticeClosed(int id) {
    auto it = notices_.find(id);
    if (it == notices_.end()) return;
    auto closed = it->second;
    notices_.erase(it);
    closed.set_value();
}

void UI::presentErrorDialog(const QString& message) {
    if (!AppRouter::instance().context()) {
        logError("presentErrorDialog: context is null");
        return;
    }
    kDialog(message, "Error", [](DialogController dialog) { dialog.close(); });
}

QCoro::Task<> UI::kDialog(QString message, QString title, DialogAction confirm, QString cancelText,
                          QString confirmText, DialogAction onCancelTap, Confirm confirmLook) {
    if (!AppRouter::instance().context()) co_return;
    const int id = ++nextId_;
    nuvik_native::Async<void> closed;
    dialogs_.emplace(id, Dialog{std::move(confirm), std::move(onCancelTap), closed});
    emit dialogShown(id, title, message, cancelText, confirmText, confirmLook == Confirm::destructive);
    co_await closed;
}

QCoro::Task<> UI::presentDonationDialog(QString title, QString message, DialogAction afterDonate) {
    if (!AppRouter::instance().context()) co_return;
    const int id = ++nextId_;
    nuvik_native::Async<void> closed;
    dialogs_.emplace(id, Dialog{std::move(afterDonate), {}, closed});
    emit donationDialogShown(id, title, message);
    co_await closed;
}

DialogController UI::showProgressIndicator() {
    if (!AppRouter::instance().context()) throw std::runtime_error("Failed to presenting Indicator");
    const int id = ++nextId_;
    dialogs_.emplace(id, Dialog{{}, {}, nuvik_native::Async<void>()});
    emit progressShown(id);
    return DialogController(*this, id);
}

void UI::closeDialog(int id) {
    if (!dialogs_.contains(id)) return;
    emit dialogCloseRequested(id);
    // A view that is gone cannot report the close: it counts as closed now.
    dialogClosed(id);
}

void UI::dialogButton(int id, bool confirm) {
    auto it = dialogs_.find(id);
    if (it == dialogs_.end()) return;
    DialogController controller(*this, id);
    if (confirm) {
        if (auto action = it->second.confirm) action(controller);
    } else if (auto action = it->second.cancel) {
        action(controller);
    } else {
        controller.close();
    }
}

void UI::dialogClosed(int id) {
    auto it = dialogs_.find(id);
    if (it == dialogs_.end()) return;
    auto closed = it->second.closed;
    dialogs_.erase(it);
    closed.set_value();
}

QCoro::Task<> UI::presentInformationalDialog(QString key) {
    // Lambdas below take this local, never the parameter: GCC 12 lets a lambda in a coroutine
    // copy the caller's argument instead of the coroutine's own copy of it.
    const QString dialogKey = key;  // NOLINT(performance-unnecessary-copy-initialization): see above
    if (!service<StorageService>().canShowInfoDialog(dialogKey)) {
        logInfo(("No need to show " + dialogKey + " dialog").toStdString());
        co_return;
    }
    const QString message =
        "After launching the ArSpace, please put the glasses on flat surface and calibrate using the menu in "
        "ArSpace or "
        "press Space button";
    DialogAction ok = [](DialogController dialog) { dialog.close(); };
    DialogAction dontShowAgain = [dialogKey](DialogController dialog) {
        dialog.close();
        service<StorageService>().setShowInfoDialog(dialogKey);
    };
    auto shown = kDialog(message, "Calibrate", ok, "Don't show again", "Ok", dontShowAgain);
    co_await std::move(shown);
}

bool UI::canShowTooltip(const QString& key) const {
    auto& registry = ServiceRegistry::instance();
    if (!registry.has<StorageService>()) return false;
    try {
        return registry.get<StorageService>().canShowTooltip(key);
    } catch (const std::exception& error) {
        // A damaged marker must not take the view down: the tooltip shows once more and its
        // marker is written anew.
        logError(error);
        return true;
    }
}

void UI::setCanShowTooltip(const QString& key) {
    if (ServiceRegistry::instance().has<StorageService>()) service<StorageService>().setCanShowTooltip(key);
}

}  // namespace nvx
