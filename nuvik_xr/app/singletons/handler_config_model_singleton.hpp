#pragma once
#include "models/handler_config_model.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

struct HandlerConfigModelSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::HandlerConfigModel)
    QML_NAMED_ELEMENT(HandlerConfigModel)
    QML_SINGLETON

  public:
    static HandlerConfigModel* create(QQmlEngine*, QJSEngine*) {
        static HandlerConfigModel views;
        return kept(&views);
    }
};

}  // namespace nvx
