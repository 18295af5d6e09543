#pragma once
#include "models/ar_model.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

struct ArModelSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::ArModel)
    QML_NAMED_ELEMENT(ArModel)
    QML_SINGLETON

  public:
    static ArModel* create(QQmlEngine*, QJSEngine*) { return kept(&ArModel::instance()); }
};

}  // namespace nvx
