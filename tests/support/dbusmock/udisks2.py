'''UDisks2 stand-in for python3-dbusmock (Debian's dbusmock ships none)

Loaded from its path: python3 -m dbusmock --template tests/support/dbusmock/udisks2.py

The manager object /org/freedesktop/UDisks2 is an object manager (GetManagedObjects
lists every drive and block object below it). A test builds the disk tree with the
mock methods on org.freedesktop.DBus.Mock of that object:

  AddDrive(s name, a{sv} properties) -> o
      /org/freedesktop/UDisks2/drives/NAME with the Drive interface (PowerOff, Eject).
  AddBlockDevice(s device, s drive_name, a{sv} properties) -> o
      /org/freedesktop/UDisks2/block_devices/sdc1 for "/dev/sdc1" with the Block
      interface; drive_name "" = no drive. A "MountPoints" entry (as) in properties
      adds the Filesystem interface (Mount, Unmount) with those mount points.
  RemoveBlockDevice(s device)
  SetMethodError(s method, s error_name)
      From now on Mount/Unmount/PowerOff/Eject answer with that D-Bus error ("" clears).
  GetDiskCalls() -> a(ssb)
      Every Mount/Unmount/PowerOff/Eject call in order: object path, method, and
      whether the caller asked for no user interaction (auth.no_user_interaction).
  ClearDiskCalls()

Unmount empties MountPoints; Mount mounts at /media/test/LABEL (IdLabel, else the
node's name) and answers that path; both send PropertiesChanged as UDisks2 does.
'''

import os

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'
FILESYSTEM_IFACE = 'org.freedesktop.UDisks2.Filesystem'
DRIVE_IFACE = 'org.freedesktop.UDisks2.Drive'

# The disk calls of all objects, in order, and the scripted refusals (method -> error name).
_calls = []
_errors = {}


def _byte_string(text):
    '''UDisks2 sends paths as NUL-terminated byte arrays (ay).'''
    return dbus.Array([dbus.Byte(b) for b in text.encode() + b'\0'], signature='y')


def _text(byte_string):
    return bytes(byte_string).rstrip(b'\0').decode()


def _record(obj, method, options):
    _calls.append((dbus.ObjectPath(obj.path), method,
                   dbus.Boolean(bool(options.get('auth.no_user_interaction', False)))))
    error = _errors.get(method)
    if error:
        raise dbus.exceptions.DBusException(f'{method} refused by the test', name=error)


def _set_mount_points(obj, mount_points):
    obj.UpdateProperties(FILESYSTEM_IFACE, {
        'MountPoints': dbus.Array([_byte_string(p) for p in mount_points], signature='ay')})


def _unmount(obj, options):
    _record(obj, 'Unmount', options)
    if not obj.props[FILESYSTEM_IFACE]['MountPoints']:
        raise dbus.exceptions.DBusException('not mounted', name='org.freedesktop.UDisks2.Error.NotMounted')
    _set_mount_points(obj, [])


def _mount(obj, options):
    _record(obj, 'Mount', options)
    current = obj.props[FILESYSTEM_IFACE]['MountPoints']
    if current:
        raise dbus.exceptions.DBusException(f'already mounted at {_text(current[0])}',
                                            name='org.freedesktop.UDisks2.Error.AlreadyMounted')
    label = str(obj.props[BLOCK_IFACE].get('IdLabel', '')) or os.path.basename(
        _text(obj.props[BLOCK_IFACE]['Device']))
    path = '/media/test/' + label
    _set_mount_points(obj, [path])
    return path


def _power_off(obj, options):
    _record(obj, 'PowerOff', options)


def _eject(obj, options):
    _record(obj, 'Eject', options)


def load(mock, parameters):
    # pylint: disable=unused-argument
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'Version': '2.9.4',
        'SupportedFilesystems': dbus.Array(['vfat', 'exfat'], signature='s'),
    }, signature='sv'))
    mock.AddMethods(MAIN_IFACE, [
        ('GetBlockDevices', 'a{sv}', 'ao',
         'ret = [dbus.ObjectPath(k) for k in objects if "/block_devices/" in k]'),
    ])
    _calls.clear()
    _errors.clear()


def _drive_path(name):
    return MAIN_OBJ + '/drives/' + name


def _block_path(device):
    return MAIN_OBJ + '/block_devices/' + os.path.basename(device)


@dbus.service.method(MOCK_IFACE, in_signature='sa{sv}', out_signature='o')
def AddDrive(self, name, properties):
    '''A drive object; CanPowerOff, Ejectable, SiblingId... may be given.'''
    path = _drive_path(name)
    props = {
        'Vendor': '', 'Model': name, 'Revision': '', 'Serial': '', 'WWN': '', 'Id': name,
        'SiblingId': '', 'ConnectionBus': 'usb', 'Removable': True, 'MediaRemovable': True,
        'MediaAvailable': True, 'Ejectable': True, 'CanPowerOff': True, 'Size': dbus.UInt64(0),
        'Seat': 'seat0',
    }
    props.update(properties)
    self.AddObject(path, DRIVE_IFACE, dbus.Dictionary(props, signature='sv'), [])
    drive = mockobject.objects[path]
    drive.AddMethod(DRIVE_IFACE, 'PowerOff', 'a{sv}', '', _power_off)
    drive.AddMethod(DRIVE_IFACE, 'Eject', 'a{sv}', '', _eject)
    self.object_manager_emit_added(path)
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='ssa{sv}', out_signature='o')
def AddBlockDevice(self, device, drive_name, properties):
    '''The block object of a /dev node; "MountPoints" (as) adds a file system.'''
    path = _block_path(device)
    properties = dict(properties)
    mount_points = properties.pop('MountPoints', None)
    props = {
        'Device': _byte_string(device), 'PreferredDevice': _byte_string(device),
        'Symlinks': dbus.Array([], signature='ay'), 'Id': '', 'Size': dbus.UInt64(0),
        'ReadOnly': False, 'Drive': dbus.ObjectPath(_drive_path(drive_name) if drive_name else '/'),
        'IdUsage': 'filesystem' if mount_points is not None else '',
        'IdType': 'vfat' if mount_points is not None else '', 'IdVersion': '', 'IdLabel': '', 'IdUUID': '',
        'HintPartitionable': True, 'HintSystem': False, 'HintIgnore': False, 'HintAuto': True,
        'CryptoBackingDevice': dbus.ObjectPath('/'),
    }
    props.update(properties)
    self.AddObject(path, BLOCK_IFACE, dbus.Dictionary(props, signature='sv'), [])
    if mount_points is not None:
        block = mockobject.objects[path]
        block.AddProperties(FILESYSTEM_IFACE, dbus.Dictionary({
            'MountPoints': dbus.Array([_byte_string(str(p)) for p in mount_points], signature='ay'),
            'Size': dbus.UInt64(0),
        }, signature='sv'))
        block.AddMethod(FILESYSTEM_IFACE, 'Mount', 'a{sv}', 's', _mount)
        block.AddMethod(FILESYSTEM_IFACE, 'Unmount', 'a{sv}', '', _unmount)
    self.object_manager_emit_added(path)
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def RemoveBlockDevice(self, device):
    path = _block_path(device)
    if path in mockobject.objects:
        self.EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesRemoved', 'oas',
                        [dbus.ObjectPath(path), dbus.Array(list(mockobject.objects[path].props), signature='s')])
    self.RemoveObject(path)


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetMethodError(self, method, error_name):
    # pylint: disable=unused-argument
    if error_name:
        _errors[method] = error_name
    else:
        _errors.pop(method, None)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(ssb)')
def GetDiskCalls(self):
    # pylint: disable=unused-argument
    return dbus.Array(_calls, signature='(ssb)')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def ClearDiskCalls(self):
    # pylint: disable=unused-argument
    _calls.clear()
