#pragma once
// The addresses the views open: documentation, web site, donation page, feature list.
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace nvx {

class AppLinks : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString docs READ docs NOTIFY changed)
    Q_PROPERTY(QString website READ website NOTIFY changed)
    Q_PROPERTY(QString donation READ donation NOTIFY changed)
    Q_PROPERTY(QString features READ features NOTIFY changed)

  public:
    static AppLinks& instance();

    // The build's addresses, the donation page from its setting.
    static QVariantMap defaults();
    // Keys "docs", "website", "donation", "features"; one left out is empty.
    void setLinks(const QVariantMap& links);

    QString docs() const { return links_.value("docs").toString(); }
    QString website() const { return links_.value("website").toString(); }
    QString donation() const { return links_.value("donation").toString(); }
    QString features() const { return links_.value("features").toString(); }

  signals:
    void changed();

  private:
    QVariantMap links_;
};

}  // namespace nvx
