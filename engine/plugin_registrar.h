#pragma once

#include <QString>
#include <QStringList>

#include <any>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace quillmar::engine {

// Keeps the platform plug-ins the host registers, in registration order, and hands each
// to the module by the interface it was registered under.
class PluginRegistrar {
public:
    template<typename Interface> void registerPlugin(const QString &name, std::shared_ptr<Interface> plugin)
    {
        m_names.append(name);
        m_plugins[std::type_index(typeid(Interface))] = std::move(plugin);
    }

    // nullptr when no plug-in of that interface was registered.
    template<typename Interface> std::shared_ptr<Interface> plugin() const
    {
        const auto found = m_plugins.find(std::type_index(typeid(Interface)));
        if (found == m_plugins.end())
            return nullptr;
        return std::any_cast<std::shared_ptr<Interface>>(found->second);
    }

    const QStringList &registeredNames() const { return m_names; }

private:
    QStringList m_names;
    std::unordered_map<std::type_index, std::any> m_plugins;
};

} // namespace quillmar::engine
