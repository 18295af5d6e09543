#pragma once
#include "models/main_app.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

struct MainAppSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::MainApp)
    QML_NAMED_ELEMENT(MainApp)
    QML_SINGLETON

  public:
    static MainApp* create(QQmlEngine*, QJSEngine*) { return kept(&MainApp::instance()); }
};

}  // namespace nvx
