#pragma once
// Several Qt Test classes in one executable: each test file registers its
// class with UI_TEST_CLASS, and the shared main runs them all in order.

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace uitest {

using Factory = std::function<std::unique_ptr<QObject>()>;
std::vector<Factory>& Registered();

struct Registration {
    explicit Registration(Factory factory) { Registered().push_back(std::move(factory)); }
};

} // namespace uitest

#define UI_TEST_CLASS(Class) \
    static const uitest::Registration registration##Class([] { return std::make_unique<Class>(); });
