#pragma once
#include "gamemode/handler_config_views.hpp"
#include "modules/view_module.hpp"

namespace nvx {

struct HandlerConfigsSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::HandlerConfigViews)
    QML_NAMED_ELEMENT(HandlerConfigs)
    QML_SINGLETON

  public:
    static HandlerConfigViews* create(QQmlEngine*, QJSEngine*) {
        static HandlerConfigViews views;
        return kept(&views);
    }
};

}  // namespace nvx
