#pragma once
// The installed app's version, read once at start-up (the frame's bottom bar shows it).
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace nvx {

class AppService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

  public:
    QCoro::Task<AppService*> init();
    static QCoro::Task<QString> loadAppVersion();
    QString appVersion() const { return appVersion_; }

  private:
    QString appVersion_;
};

}  // namespace nvx
