#pragma once
// What is shown over the screen stack (AppRouter): notices, dialogs, the progress overlay.
// Services call these without a screen of their own; while no stack is installed there is no
// context to show anything in.
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

#include "foundation/app_router.hpp"
#include "nuvik_native/async.hpp"

namespace nvx {

class UI;

// The handle of one shown overlay (a dialog or the progress overlay).
class DialogController {
  public:
    DialogController(UI& ui, int id) : ui_(&ui), id_(id) {}
    int id() const { return id_; }
    void close();
    bool isClosed() const;

  private:
    UI* ui_;
    int id_;
};

class UI : public QObject {
    Q_OBJECT

  public:
    using DialogAction = std::function<void(DialogController)>;
    static constexpr int kMaxErrorLength = 400;

    static UI& instance();

    // Each completes when its notice has closed, at once when nothing is shown. Error and
    // warning notices share the "error" channel; the same text is not shown twice at once.
    QCoro::Task<> presentError(QString text);
    QCoro::Task<> presentSuccess(QString text);
    QCoro::Task<> presentWarning(QString text);
    void presentErrorDialog(const QString& message);

    // A two-button dialog; completes when it has closed. The cancel button runs `onCancelTap`,
    // or closes the dialog without one; the confirm button runs `confirm` only. A destructive
    // confirm (a reset, say) is drawn in red.
    enum class Confirm { plain, destructive };
    QCoro::Task<> kDialog(QString message, QString title, DialogAction confirm, QString cancelText = "Cancel",
                          QString confirmText = "Ok", DialogAction onCancelTap = {},
                          Confirm confirmLook = Confirm::plain);
    // An alert whose one action is the donation button; completes when it has closed. A press
    // opens the donation page, then runs `afterDonate` (the confirm action of the dialog).
    QCoro::Task<> presentDonationDialog(QString title, QString message, DialogAction afterDonate);
    // Throws without a context.
    DialogController showProgressIndicator();
    void closeDialog(int id);
    bool isDialogOpen(int id) const { return dialogs_.contains(id); }

    // The one-time dialog of `key`: shown until the user picks "Don't show again".
    QCoro::Task<> presentInformationalDialog(QString key);

    // First-run tooltips, for the views: each shows at most once per installation.
    Q_INVOKABLE bool canShowTooltip(const QString& key) const;
    Q_INVOKABLE void setCanShowTooltip(const QString& key);

    // What the views report back.
    Q_INVOKABLE void noticeClosed(int id);
    Q_INVOKABLE void dialogButton(int id, bool confirm);
    Q_INVOKABLE void dialogClosed(int id);

    // The text each channel shows now.
    const QHash<QString, QString>& currentlyDisplayedMessages() const { return currentlyDisplayedMessages_; }

  signals:
    void noticeShown(int id, const QString& kind, const QString& text);
    void dialogShown(int id, const QString& title, const QString& message, const QString& cancelText,
                     const QString& confirmText, bool destructive);
    void progressShown(int id);
    void donationDialogShown(int id, const QString& title, const QString& message);
    void dialogCloseRequested(int id);

  private:
    QCoro::Task<> present(QString kind, QString text);

    struct Dialog {
        DialogAction confirm;
        DialogAction cancel;
        nuvik_native::Async<void> closed;
    };

    QHash<QString, QString> currentlyDisplayedMessages_;
    std::map<int, nuvik_native::Async<void>> notices_;
    std::map<int, Dialog> dialogs_;
    int nextId_ = 0;
};

}  // namespace nvx
