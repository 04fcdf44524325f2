/*
 * Maps a profile object onto AuthUser, leaving missing, null and wrongly typed values to the
 * reader.
 */
#include "features/auth/data/auth_user.h"

#include "core/json/json_reader.h"

namespace velmora::auth {

AuthUser AuthUser::fromJson(const QJsonObject &json)
{
    const json::ObjectReader reader(json);
    AuthUser user;
    user.id = reader.int64("id");
    user.userName = reader.text("userName");
    // The order of the keys matters: a null "full_name" with "nickName" "Ann" gives "Ann", while
    // an empty "full_name" gives "".
    user.fullName = reader.text({"full_name", "nickName"});
    user.companyName = reader.text("company_name");
    user.avatarUrl = reader.text("avatar_url");
    user.email = reader.text("email");
    user.phone = reader.text("phone");
    user.userType = reader.text("user_type");
    user.status = reader.text("status");
    user.publicUserNo = reader.int64("public_user_no");
    return user;
}

} // namespace velmora::auth
