// The seven-day sign-in panel: one claim per calendar day, in order from day 1; day N is due once
// N - 1 days have passed since day 1 was claimed. The price table pays each day (800 coins for days
// 1 to 6, 2000 for day 7 as shipped).
// Dates are the device's local calendar dates, stored as ISO dates ("2024-02-04").
#pragma once

#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/ui.h"

namespace jl {

class SevenDaySignIn : public Component {
    JL_COMPONENT(SevenDaySignIn)
public:
    static constexpr const char* FirstSignInDateKey = "FirstSignInDate";
    static constexpr const char* LastSignInDateKey = "LastSignInDate";

    Ref<Object> parentObject;     // holds the day tiles "1" .. "7"
    int currentDay = 1;           // = 1 // the day to claim next: 1 .. 8 after start-up
    Ref<Button> signInButton;     // the claim button
    Ref<Text> signInButtonText;   // its caption
    ClickEvent onClaimed;         // a claim and its coins are stored: the scene's celebration

    void onStart() override;
    // The claim button's press.
    void OnSignInButtonClick();

    // One more than the highest claimed day (1 .. 8).
    int GetLastSignedInDay();
    void UpdateSignInStatus(const std::vector<Object*>& tiles);
    // Shows the tile as claimed or not and stores its "Day" key.
    void SetSignInState(Object* dayObject, bool isSignedIn, int dayIndex);
    Object* GetChildByName(const std::string& dayName);
    // The stored dates; the smallest date (DateTime{}) when none is stored or it does not read as one.
    DateTime GetFirstSignInDate();
    void SetFirstSignInDate(const DateTime& date);
    DateTime GetLastSignInDate();
    void SetLastSignInDate(const DateTime& date);
    bool CanSignInToday();
    // "领取" and enabled while a claim is due, else "已领取" and disabled (so too once all seven are claimed).
    void UpdateSignInButton();

    static std::string dayKey(int day) { return "Day" + std::to_string(day); }

    template <class B>
    static void reflect(B& t) {
        t.field("parentObject", &SevenDaySignIn::parentObject)
            .field("currentDay", &SevenDaySignIn::currentDay)
            .field("signInButton", &SevenDaySignIn::signInButton)
            .field("signInButtonText", &SevenDaySignIn::signInButtonText)
            .field("onClaimed", &SevenDaySignIn::onClaimed)
            .staticProperty("FirstSignInDateKey", [] { return std::string(FirstSignInDateKey); })
            .op("OnSignInButtonClick", &SevenDaySignIn::OnSignInButtonClick);
    }

private:
    // Icon and reward caption while unclaimed, the seal once claimed.
    static void ShowSignInState(Object* dayObject, bool isSignedIn);
    DateTime readDate(const char* key);
    void writeDate(const char* key, const DateTime& date);
    static int rewardFor(int dayIndex);
    bool claimed(int day);
    static void logReward(int dayIndex);
    static DateTime today() { return deviceClock().localNow().date(); }
};

}  // namespace jl
