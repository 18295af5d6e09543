#include "engine/ui.hpp"
#include "engine/window.hpp"

#include <glm/common.hpp>

#include <algorithm>
#include <vector>

namespace engine {

glm::vec2 estimate_text_size(const Text& text) {
    std::size_t lines = 1, longest = 0, current = 0;
    for (std::size_t i = 0; i < text.text.size(); ++i) {
        auto c = static_cast<unsigned char>(text.text[i]);
        if (c == '\n') {
            ++lines;
            longest = std::max(longest, current);
            current = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++current;  // count code points, not bytes
        }
    }
    longest = std::max(longest, current);
    return {static_cast<float>(longest) * text.font_size * 0.6f,
            static_cast<float>(lines) * text.font_size * 1.2f};
}

namespace {

struct Layout {
    World& world;
    const TextMeasure* measure;

    glm::vec2 content_size(Entity e, const Node& node, glm::vec2 parent) {
        glm::vec2 own{0.0f};
        if (const Text* t = world.get<Text>(e))
            own = measure && measure->measure ? measure->measure(*t) : estimate_text_size(*t);
        const Children* children = world.get<Children>(e);
        if (!children) return own;
        glm::vec2 sum{0.0f};
        for (Entity kid : children->entities) {
            const Node* kn = world.get<Node>(kid);
            if (!kn || kn->position_type == PositionType::Absolute) continue;
            glm::vec2 s = size_of(kid, *kn, parent);
            if (node.flex_direction == FlexDirection::Row) {
                sum.x += s.x;
                sum.y = std::max(sum.y, s.y);
            } else {
                sum.y += s.y;
                sum.x = std::max(sum.x, s.x);
            }
        }
        return glm::max(own, sum);
    }

    glm::vec2 size_of(Entity e, const Node& node, glm::vec2 parent) {
        auto w = node.width.resolve(parent.x);
        auto h = node.height.resolve(parent.y);
        if (node.position_type == PositionType::Absolute) {
            // Both edges set and no size: stretch between them.
            if (!w && !node.left.is_auto() && !node.right.is_auto())
                w = parent.x - node.left.resolve(parent.x).value_or(0) -
                    node.right.resolve(parent.x).value_or(0);
            if (!h && !node.top.is_auto() && !node.bottom.is_auto())
                h = parent.y - node.top.resolve(parent.y).value_or(0) -
                    node.bottom.resolve(parent.y).value_or(0);
        }
        if (w && h) return {*w, *h};
        glm::vec2 content = content_size(e, node, parent);
        return {w.value_or(content.x), h.value_or(content.y)};
    }

    void place(Entity e, glm::vec2 position, glm::vec2 size) {
        world.insert(e, ComputedNode{position, size});
        const Node* node_ptr = world.get<Node>(e);
        if (!node_ptr) return;
        const Node node = *node_ptr;
        const Children* children_ptr = world.get<Children>(e);
        if (!children_ptr) return;
        std::vector<Entity> kids = children_ptr->entities;

        bool row = node.flex_direction == FlexDirection::Row;
        std::vector<std::pair<Entity, glm::vec2>> flow;
        float main_total = 0.0f;
        for (Entity kid : kids) {
            const Node* kn = world.get<Node>(kid);
            if (!kn) continue;
            glm::vec2 s = size_of(kid, *kn, size);
            if (kn->position_type == PositionType::Absolute) {
                glm::vec2 p = position;
                if (auto l = kn->left.resolve(size.x))
                    p.x += *l;
                else if (auto r = kn->right.resolve(size.x))
                    p.x += size.x - *r - s.x;
                if (auto t = kn->top.resolve(size.y))
                    p.y += *t;
                else if (auto b = kn->bottom.resolve(size.y))
                    p.y += size.y - *b - s.y;
                place(kid, p, s);
                continue;
            }
            flow.emplace_back(kid, s);
            main_total += row ? s.x : s.y;
        }
        float main_size = row ? size.x : size.y;
        float cross_size = row ? size.y : size.x;
        float free_space = std::max(0.0f, main_size - main_total);
        float cursor = 0.0f, gap = 0.0f;
        switch (node.justify_content) {
            case JustifyContent::Start: break;
            case JustifyContent::Center: cursor = free_space / 2.0f; break;
            case JustifyContent::End: cursor = free_space; break;
            case JustifyContent::SpaceBetween:
                gap = flow.size() > 1 ? free_space / static_cast<float>(flow.size() - 1) : 0.0f;
                break;
        }
        for (auto& [kid, s] : flow) {
            const Node& kn = *world.get<Node>(kid);
            float cross_extent = row ? s.y : s.x;
            bool cross_auto = row ? kn.height.is_auto() : kn.width.is_auto();
            float cross = 0.0f;
            switch (node.align_items) {
                case AlignItems::Start: break;
                case AlignItems::Center: cross = (cross_size - cross_extent) / 2.0f; break;
                case AlignItems::End: cross = cross_size - cross_extent; break;
                case AlignItems::Stretch:
                    if (cross_auto) (row ? s.y : s.x) = cross_size;
                    break;
            }
            glm::vec2 p = position + (row ? glm::vec2(cursor, cross) : glm::vec2(cross, cursor));
            // Relative offsets move a node without moving its siblings.
            p.x += kn.left.resolve(size.x).value_or(0.0f) - kn.right.resolve(size.x).value_or(0.0f);
            p.y += kn.top.resolve(size.y).value_or(0.0f) - kn.bottom.resolve(size.y).value_or(0.0f);
            place(kid, p, s);
            cursor += (row ? s.x : s.y) + gap;
        }
    }
};

}  // namespace

void layout_ui(World& world, glm::vec2 viewport) {
    std::vector<Entity> roots;
    for (auto [e, node, parent] : Query<Entity, const Node&, const Parent*>(world))
        if (!parent || !world.has<Node>(parent->entity)) roots.push_back(e);
    Layout layout{world, world.get_resource<TextMeasure>()};
    for (Entity root : roots) {
        Node node = *world.get<Node>(root);
        glm::vec2 size = layout.size_of(root, node, viewport);
        glm::vec2 p{0.0f};
        if (auto l = node.left.resolve(viewport.x))
            p.x = *l;
        else if (auto r = node.right.resolve(viewport.x))
            p.x = viewport.x - *r - size.x;
        if (auto t = node.top.resolve(viewport.y))
            p.y = *t;
        else if (auto b = node.bottom.resolve(viewport.y))
            p.y = viewport.y - *b - size.y;
        layout.place(root, p, size);
    }
}

namespace {
void layout_ui_system(World& world) {
    glm::vec2 viewport{1280.0f, 720.0f};
    for (const Window& w : Query<const Window&, With<PrimaryWindow>>(world))
        viewport = {w.width(), w.height()};
    layout_ui(world, viewport);
}
}  // namespace

void UiPlugin::build(App& app) {
    app.init_resource<UiPassWants>().add_systems(PostUpdate, system(layout_ui_system).named("layout_ui"));
}

}  // namespace engine
