#pragma once
// Stands in for the browser: takes the pages the app asks to open (QDesktopServices handler).
#include <QObject>
#include <QUrl>

#include <vector>

namespace nvx::testing {

class Browser : public QObject {
    Q_OBJECT

  public:
    std::vector<QUrl> opened;

    Q_SLOT void open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace nvx::testing
