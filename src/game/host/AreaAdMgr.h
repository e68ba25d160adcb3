// The region and holiday gate: whether the player's city (learnt once a run from the IP-location
// service) is restricted, and whether now is free time or a working day on Beijing time, by the
// built-in table of 2024's public holidays and make-up working days.
//
// Beijing time is read from the device's local clock as if it were UTC+8: on a device set to UTC+8
// the timestamps are true Unix times, elsewhere the answers follow the device's wall clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clock.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "scene/reflect_enum.h"

namespace jl {

// Restriction kinds for advert decisions.
enum class BlackADType { TimeStemp = 1, freeTime = 2, Area = 4, WorkDay = 8 };

struct AddressData {
    std::string country, province, city, ip;
    int server_time = 0;
    template <class B>
    static void reflect(B& r) {
        r.field("country", &AddressData::country)
            .field("province", &AddressData::province)
            .field("city", &AddressData::city)
            .field("ip", &AddressData::ip)
            .field("server_time", &AddressData::server_time);
    }
};

struct AddressResponseBody {
    int code = 0;
    AddressData data;
    template <class B>
    static void reflect(B& r) {
        r.field("code", &AddressResponseBody::code).field("data", &AddressResponseBody::data);
    }
};

struct SpecialDay {
    bool holiday = false;  // a day off (true) or a make-up working day (false)
    std::string name;
    int wage = 0;          // pay multiple: 1, 2 or 3
    bool after = false;    // a make-up working day after its holiday
    std::string date;      // "YYYY-MM-DD"
    int rest = 0;
    template <class B>
    static void reflect(B& r) {
        r.field("holiday", &SpecialDay::holiday)
            .field("name", &SpecialDay::name)
            .field("wage", &SpecialDay::wage)
            .field("after", &SpecialDay::after)
            .field("date", &SpecialDay::date)
            .field("rest", &SpecialDay::rest);
    }
};

struct SpecialDayList {
    std::vector<SpecialDay> specialDays;

    // The entry of that day, or null; the time of day is ignored.
    const SpecialDay* FindInfo(const DateTime& date) const;
    const SpecialDay* FindInfo(int64_t timestemp) const;

    template <class B>
    static void reflect(B& r) { r.field("specialDays", &SpecialDayList::specialDays); }
};

class AreaAdMgr : public Component {
    JL_COMPONENT(AreaAdMgr)
public:
    static constexpr const char* IpPath = "/getIp";
    static constexpr const char* HolidayEntryPattern = R"(\{"holiday"[^}]*\},?)";

    static bool useRealTime;                 // = true // for advert decisions
    static int64_t cancelRestrictionTime;    // = 863913600 (9999 days), seconds // for advert decisions
    bool 是禁区 = false;                      // = false // the city is a restricted one
    static std::shared_ptr<SpecialDayList> specialDayList;  // = none until RequestSpecialDay
    bool 禁区判断 = false;                    // = false // the IP lookup was started on this gate
    bool gotSpecialDayInfo = false;          // = false // the table was parsed on this gate
    static std::string holidayMsg;           // = the built-in 2024 table

    static const std::vector<std::string>& restrictedCities();  // "深圳市", "成都市", "南京市"
    static const std::string& builtInHolidays();

    static AreaAdMgr* Ins();  // found or made on every access

    void RequestAdress();
    void RequestSpecialDay();
    void CreateInstance();

    static int64_t bjNow();
    static int32_t GetTimeStamp(const DateTime& dt);
    static DateTime GetDateTime(int64_t timeStamp);
    static DateTime GetDateTime(const std::string& timeStamp);  // decimal seconds
    static bool IsFreeTime(const DateTime& dateTime);
    static bool IsFreeTime(int64_t timeStemp);
    static bool IsWeekendIn(const DateTime& dateTime);
    static bool IsWeekendIn(int64_t timeStemp);
    static bool InFreeTime();
    static bool IsWeekend();
    bool IsWorkDay() const;

    // The matches of HolidayEntryPattern in `text`, in order, found in one pass: std::regex recurses
    // once a character through [^}]*, which overflows the stack on an entry a few thousand long.
    static std::vector<std::string_view> holidayEntries(std::string_view text);

    // The request URL for an endpoint setting: its base with "/getIp", or "" when it is empty.
    static std::string ipUrl(const std::string& endpoint);

    template <class B>
    static void reflect(B& t) {
        t.staticField("useRealTime", &AreaAdMgr::useRealTime)
            .staticField("cancelRestrictionTime", &AreaAdMgr::cancelRestrictionTime)
            .readonly("是禁区", &AreaAdMgr::是禁区)
            .staticField("specialDayList", &AreaAdMgr::specialDayList)
            .readonly("禁区判断", &AreaAdMgr::禁区判断)
            .readonly("gotSpecialDayInfo", &AreaAdMgr::gotSpecialDayInfo)
            .staticField("holidayMsg", &AreaAdMgr::holidayMsg)
            .staticProperty("bjNow", [] { return bjNow(); })
            .staticProperty("InFreeTime", [] { return InFreeTime(); })
            .staticProperty("IsWeekend", [] { return IsWeekend(); })
            .property("IsWorkDay", [](const AreaAdMgr& a) { return a.IsWorkDay(); })
            .op("RequestAdress", &AreaAdMgr::RequestAdress)
            .op("RequestSpecialDay", &AreaAdMgr::RequestSpecialDay)
            .op("CreateInstance", &AreaAdMgr::CreateInstance);
    }

private:
    Routine GetAddress(std::string url);
    void applyAddress(const std::string& body);
};

JL_ENUM(BlackADType, "TimeStemp", BlackADType::TimeStemp, "freeTime", BlackADType::freeTime, "Area",
        BlackADType::Area, "WorkDay", BlackADType::WorkDay)

}  // namespace jl
