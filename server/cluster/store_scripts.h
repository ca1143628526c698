// The Lua scripts of the cluster's store, each run by EVAL as one atomic step in Redis. Keys other than
// KEYS[] are built from the prefix "tamrik:" and an id read in the script (the owner of a table, the
// members of the instance set): one Redis serves the cluster, not a Redis Cluster.
#pragma once

#include <string_view>

namespace tamrik::server::cluster::scripts {

// KEYS: lease:{me}, instances. ARGV: me, lease in ms.
inline constexpr std::string_view kRenewLease = R"(
redis.call('SET', KEYS[1], '1', 'PX', ARGV[2])
redis.call('SADD', KEYS[2], ARGV[1])
return 1)";

// KEYS: instances. ARGV: me. The recorded instances without a lease, this one left out.
inline constexpr std::string_view kDeadInstances = R"(
local dead = {}
for _, id in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  if id ~= ARGV[1] and redis.call('EXISTS', 'tamrik:lease:' .. id) == 0 then dead[#dead + 1] = id end
end
return dead)";

// KEYS: instances, lease:{id}, owned:{id}. ARGV: id.
inline constexpr std::string_view kForgetIfEmpty = R"(
if redis.call('EXISTS', KEYS[2]) == 0 and redis.call('SCARD', KEYS[3]) == 0 then
  return redis.call('SREM', KEYS[1], ARGV[1])
end
return 0)";

// KEYS: dir:{code}, owned:{me}, table:{code}. ARGV: me, code. 1 when the code is this instance's now.
// A code already reserved by this instance, without a table, is a reservation sent again.
inline constexpr std::string_view kReserveCode = R"(
local owner = redis.call('GET', KEYS[1])
if owner then
  if owner == ARGV[1] and redis.call('EXISTS', KEYS[3]) == 0 then return 1 end
  return 0
end
redis.call('SET', KEYS[1], ARGV[1])
redis.call('SADD', KEYS[2], ARGV[2])
return 1)";

// KEYS: dir:{code}, table:{code}, owned:{me}, log:{code}. ARGV: me, code.
// {'mine'}, {'elsewhere', owner}, {'none'} or {'claimed'}.
inline constexpr std::string_view kClaim = R"(
local owner = redis.call('GET', KEYS[1])
if owner == ARGV[1] then return {'mine'} end
if owner and redis.call('EXISTS', 'tamrik:lease:' .. owner) == 1 then return {'elsewhere', owner} end
if owner then redis.call('SREM', 'tamrik:owned:' .. owner, ARGV[2]) end
if redis.call('EXISTS', KEYS[2]) == 0 then
  redis.call('DEL', KEYS[1], KEYS[4])
  return {'none'}
end
redis.call('SET', KEYS[1], ARGV[1])
redis.call('SADD', KEYS[3], ARGV[2])
return {'claimed'})";

// KEYS: table:{code}, log:{code}. {record or false, the log's entries}, read at one instant.
inline constexpr std::string_view kLoad = R"(
return {redis.call('GET', KEYS[1]), redis.call('LRANGE', KEYS[2], 0, -1)})";

// KEYS: dir:{code}, table:{code}. ARGV: me, record. 1 stored, 0 lost.
inline constexpr std::string_view kSave = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return 0 end
redis.call('SET', KEYS[2], ARGV[2])
return 1)";

// KEYS: dir:{code}, log:{code}. ARGV: me, index, entry. {1} stored (now or before), {0} lost, or
// {-1, length} when the log is at another length.
inline constexpr std::string_view kAppend = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return {0} end
local index = tonumber(ARGV[2])
local length = redis.call('LLEN', KEYS[2])
if length == index then
  redis.call('RPUSH', KEYS[2], ARGV[3])
  return {1}
end
if index < length and redis.call('LINDEX', KEYS[2], index) == ARGV[3] then return {1} end
return {-1, length})";

// KEYS: dir:{code}, table:{code}, log:{code}, owned:{me}[, quick:{rules}]. ARGV: me, code. 1 or 0 (lost).
inline constexpr std::string_view kRemove = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return 0 end
redis.call('DEL', KEYS[1], KEYS[2], KEYS[3])
redis.call('SREM', KEYS[4], ARGV[2])
if KEYS[5] then redis.call('ZREM', KEYS[5], ARGV[2]) end
return 1)";

// KEYS: dir:{code}, quick:{rules}, quickorder. ARGV: me, code, '1' to open or '0' to close. 1 or 0 (lost).
inline constexpr std::string_view kSetQuick = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return 0 end
if ARGV[3] == '0' then
  redis.call('ZREM', KEYS[2], ARGV[2])
elseif not redis.call('ZSCORE', KEYS[2], ARGV[2]) then
  redis.call('ZADD', KEYS[2], redis.call('INCR', KEYS[3]), ARGV[2])
end
return 1)";

}  // namespace tamrik::server::cluster::scripts
