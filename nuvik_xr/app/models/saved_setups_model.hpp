#pragma once
// The layouts the renderer saved, read through the companion library's setup store, one store
// handle per screen, and the form in which a view hands one back to launch it.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/native_lib.hpp"

namespace nvx {

using SavedSetup = std::pair<std::string, std::vector<nuvik_native::RenderingWindow>>;

// The saved layouts of one saved setups screen: it loads the store once and keeps its handle
// until the screen goes.
class SavedSetupsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True once the store handle is held.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // Each layout as {name, title, subtitle, count, windows}; `windows` is opaque to the views
    // and handed back with the selection.
    Q_PROPERTY(QVariantList setups READ setupsList NOTIFY setupsChanged)

  public:
    explicit SavedSetupsModel(QObject* parent = nullptr);

    bool loaded() const { return manager_.has_value(); }
    QVariantList setupsList() const;
    const std::vector<SavedSetup>& setups() const { return setups_; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void remove(const QString& name);

    // Reloads the list; it is replaced only once every layout's windows have arrived, and only
    // by the newest refresh.
    QCoro::Task<> refreshAsync();
    QCoro::Task<> removeAsync(std::string name);

  signals:
    void loadedChanged();
    void setupsChanged();

  private:
    std::optional<nuvik_native::ArSpaceDisplaySetupManager> manager_;
    std::optional<nuvik_native::Async<nuvik_native::ArSpaceDisplaySetupManager>> loading_;
    std::vector<SavedSetup> setups_;
    std::uint64_t generation_ = 0;
};

// "Desk (3 monitors)" and "- 2 - 1920x1080" lines joined by line breaks.
QString savedSetupTitle(const SavedSetup& setup);
QString savedSetupSubtitle(const SavedSetup& setup);
// The pair a view hands back, or none for null or a value that is not one.
std::optional<SavedSetup> savedSetupFromVariant(const QVariant& value);

}  // namespace nvx

Q_DECLARE_METATYPE(std::vector<nuvik_native::RenderingWindow>)
