#pragma once
#include "models/home_model.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

struct HomeModelSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::HomeModel)
    QML_NAMED_ELEMENT(HomeModel)
    QML_SINGLETON

  public:
    static HomeModel* create(QQmlEngine*, QJSEngine*) { return kept(&HomeModel::instance()); }
};

}  // namespace nvx
