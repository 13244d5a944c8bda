-- A wrong argument is a script error the script can catch; left uncaught it ends the script.
local profile = Documentprofile.New(arg[1], arg[2], arg[3])
local ok, message = pcall(function() return profile:Fieldname("first") end)
print("caught:", ok, message)
-- Precompiled chunks are refused.
local chunk, why = load(string.dump(function() return 1 end))
print("binary chunk:", chunk, why)
profile:Keywordvalue(0)
