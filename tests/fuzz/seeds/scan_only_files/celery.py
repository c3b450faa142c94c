beat = {
    'nightly': {
        'task': 'reports.send',
        'schedule': crontab(
            minute=0, hour='*/3'),
    },
}
