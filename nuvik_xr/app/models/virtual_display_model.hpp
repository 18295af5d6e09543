#pragma once
// What the add-virtual-display screen and the resolution picker reach: the offered sizes, the
// remembered choice, names, and the add itself with its overlay and notices. The screens keep
// their own state (chosen row, rate, name); this object holds none of its own.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace nvx {

class VirtualDisplayModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList resolutions READ resolutions CONSTANT)
    Q_PROPERTY(bool canAddVirtualDisplayName READ canAddVirtualDisplayName CONSTANT)

  public:
    static VirtualDisplayModel& instance();

    // Each row as {width, height, label, aspect, refreshRates, compositeKey, text}.
    QVariantList resolutions() const;
    bool canAddVirtualDisplayName() const;

    // The index of the remembered row, else that of the default row (1920 x 1080).
    Q_INVOKABLE int rememberedResolutionIndex() const;
    // Remembers the row of this index as the last choice.
    Q_INVOKABLE void rememberResolution(int index);
    // The next free name of `base`; the base and " 1" before the device service exists.
    Q_INVOKABLE QString uniqueName(const QString& base) const;
    // The rate a newly chosen row starts with: 60 when offered, else its first, else 60.
    Q_INVOKABLE int initialRefreshRate(const QVariantList& rates) const;

    // Starts adding a display of this size, rate and name (a fresh unique name when empty)
    // under the progress overlay; `addFinished` reports the end with the same request number.
    Q_INVOKABLE int addVirtualMonitor(int width, int height, int refreshRate, const QString& name);
    // The same, for callers that wait: true when the add succeeded (also when the display was
    // made but not found, which the warning notice reports).
    QCoro::Task<bool> add(int width, int height, int refreshRate, QString name);

  signals:
    void addFinished(int request, bool succeeded);

  private:
    int nextRequest_ = 0;
};

}  // namespace nvx
