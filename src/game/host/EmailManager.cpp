/*
 * Each activation sends the host this object's name and the callback name "setEmail"; the answer
 * arrives as a separate call that fills the label or hides the object.
 */
#include "game/host/EmailManager.h"

#include "engine/engine.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(EmailManager)

std::string EmailManager::mailDomainSuffix = "@163.com";

namespace {
const StaticReset staticsReset{[] { EmailManager::mailDomainSuffix = "@163.com"; }};
}  // namespace

void EmailManager::onCreated() {
    // A label assigned beforehand is kept.
    if (!EmailNum) EmailNum = gameObject()->getComponentInChildren<BasicText>(true);
}

void EmailManager::onEnabled() {
    SetEmail();
    // The line is information, not a control.
    if (auto* button = getComponent<Button>()) button->setEnabled(false);
}

void EmailManager::SetEmail() { askHost("SetEmail", "setEmail", TestValue); }

void EmailManager::setEmail(std::string value) {
    if (value == Hidden) return hide();
    // The answer carries no domain: "abc" is shown as Prefix, "abc", then mailDomainSuffix.
    if (EmailNum) EmailNum->text = Prefix + value + mailDomainSuffix;
}

}  // namespace jl
