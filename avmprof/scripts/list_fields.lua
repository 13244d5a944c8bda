-- Lists the editable fields of a subform with their types, defaults and keywords.
-- vscript --extension libavmprof.so list_fields.lua SUBFORM SERVER DATABASE
local subform, server, database = arg[1], arg[2], arg[3]
local profile = Documentprofile.New(subform, server, database)
if profile.State ~= 1 then
  error("the fields of " .. subform .. " in " .. database .. " cannot be read")
end
print(string.format("%d fields", profile.Fieldcount))
for i = 0, profile.Fieldcount - 1 do
  local line = string.format("%s type=%d required=%d", profile:Fieldname(i), profile:Fieldtype(i),
                             profile:Isfieldrequired(i))
  local default = profile:Defaultvalue(i)
  if default ~= "" then line = line .. " default=" .. default end
  local keywords = {}
  for k = 0, profile:Keywordcount(i) - 1 do keywords[#keywords + 1] = profile:Keywordvalue(i, k) end
  if #keywords > 0 then
    line = line .. " keywords=" .. table.concat(keywords, "|")
    if profile:Allownewkeywords(i) ~= 0 then line = line .. " (new ones allowed)" end
  end
  print(line)
end
