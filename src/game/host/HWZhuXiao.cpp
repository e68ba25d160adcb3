/*
 * Sends the setting call through askHost and turns a press into ADSS's CancelAccount.
 */
#include "game/host/HWZhuXiao.h"

#include "game/host/ADSS.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(HWZhuXiao)

void HWZhuXiao::SetZhuXiao() { askHost("SetZhuXiao", "setZhuXiao", TestValue); }
void HWZhuXiao::onPressed() { ADSS::Ins()->CancelAccount(); }

}  // namespace jl
